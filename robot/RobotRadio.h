/* The operations of the robot maker's PC-side radio library that the program calls.
 * The program links unchanged against the maker's library or against the simulated
 * one in this folder, which talks to arena-sim. A robot is named by its radio
 * address. Wheel speeds are -100 .. 100, LED channels 0 .. 50 (as the program sends
 * them); proximity readings 0 .. 1023, above 799 is close; battery in percent;
 * odometry heading in whole degrees. */
#ifndef ROBOT_RADIO_H
#define ROBOT_RADIO_H

#ifdef __cplusplus
extern "C" {
#endif

/* Opens the link to these robots. 0 on success. */
int startCommunication(int* robotAddr, int numRobots);
/* Closes the link. 0 on success. */
int stopCommunication(void);
/* The robots served, in this new order. */
void setRobotAddresses(int* robotAddr, int numRobots);

void setLeftSpeed(int robotAddr, signed char speed);
void setRightSpeed(int robotAddr, signed char speed);
void setRed(int robotAddr, unsigned char value);
void setGreen(int robotAddr, unsigned char value);
void setBlue(int robotAddr, unsigned char value);
void turnOnBackIR(int robotAddr);
void enableObstacleAvoidance(int robotAddr);
void disableObstacleAvoidance(int robotAddr);

/* Fills 8 proximity readings (last received). */
void getAllProximity(int robotAddr, unsigned int* values);
int getBatteryPercent(int robotAddr);
int getOdomTheta(int robotAddr);

/* Returns once that robot has acknowledged the commands given before the call, or
 * after us microseconds at most. 0 when acknowledged, 1 on timeout (at once when
 * the link is not running or the robot is not served). */
int waitForUpdate(int robotAddr, int us);

/* Beyond the maker's 15 operations: what our simulated library also exports so that
 * the program can supervise the link without blocking. A library without them (the
 * maker's) is driven unsupervised unless the operator says its waitForUpdate result
 * means delivery. */

/* The marker: 1 when this library's waitForUpdate and startCommunication results
 * and getLastConfirmation report delivery as described here; 0 (or the function
 * missing) when they do not. */
int radioReportsDelivery(void);

/* Never blocks. 1 when every command given for that robot so far has been confirmed
 * by the robot; 0 when some still wait for it, *sinceMs then being the time since
 * the robot last confirmed commands [ms]; -1 when the robot has not confirmed any
 * command on this link (or the address is not served, or the link is not running),
 * *sinceMs untouched. */
int getLastConfirmation(int robotAddr, unsigned int* sinceMs);

#ifdef __cplusplus
}
#endif

#endif /* ROBOT_RADIO_H */
