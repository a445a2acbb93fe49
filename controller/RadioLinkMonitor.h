// Whether the radio link delivers the robots' commands, as far as the radio library
// can say. Every waitForUpdate of the controller goes through waitForUpdateChecked,
// which records its result where that result means delivery; the main loop adds no
// wait of its own. What the program shows and says at exit comes from here: a stop
// is called done only when the link confirmed it, and only a supervised link can.
//
// Supervision follows the library (RobotRadio.h):
// - Reports: the library has the marker and says it reports delivery. Its
//   waitForUpdate result means delivery, and the main loop asks its non-blocking
//   getLastConfirmation how long ago each robot last confirmed commands.
// - WaitResult: the operator said the library's waitForUpdate result means delivery
//   (--radio-supervision on). Only the waits the controller makes anyway tell.
// - Off: nothing the library returns is known to mean anything; commands are sent
//   and never called confirmed.
#pragma once

#include "Utility.h"

// A robot whose commands have not been confirmed for longer than this counts as
// unreachable on the status screen [ms].
const ULONGLONG kRadioUnconfirmedMs = 500;
// The main loop asks the library about the robots this often [ms] (a lock and a
// table read per robot, no wait).
const ULONGLONG kRadioCheckPeriodMs = 100;

enum class RadioSupervision { Reports, WaitResult, Off };

// --radio-supervision: auto (the marker decides), on (the marker, else the wait's
// result), off.
enum class RadioSupervisionChoice { Auto, On, Off };

// The supervision a run gets from the operator's choice and whether the library
// reports delivery (radioLibraryReportsDelivery).
RadioSupervision chooseRadioSupervision(RadioSupervisionChoice choice, bool libraryReportsDelivery);

// Kept over resetRadioLinkMonitor; Reports until set.
void setRadioSupervision(RadioSupervision supervision);
RadioSupervision radioSupervision();
inline bool radioSupervised() { return radioSupervision() != RadioSupervision::Off; }

// Every controlled robot counts as last confirmed at now64 (none ever confirmed a
// command, none asked), with no timeouts.
void resetRadioLinkMonitor(ULONGLONG now64);

// waitForUpdate(address, kUpdateWaitUs) with its result recorded: 0 when the link
// confirmed the commands given so far, 1 on a timeout. Unsupervised, the library's
// result is returned as it came and recorded nowhere.
int waitForUpdateChecked(int address);

// From the main loop, supervision Reports only: every kRadioCheckPeriodMs, asks the
// library without waiting when each robot last confirmed commands. Never calls
// waitForUpdate.
void radioLinkExec(ULONGLONG now64);
// The same at the clock's now.
void radioLinkExec();

// Time from now64 until radioLinkExec asks the library again [ms]; 0 when due, the
// largest value when it never will (a library that does not report delivery).
ULONGLONG radioLinkMsUntilDue(ULONGLONG now64);

// True when the commands of the controlled robot with this address have not been
// confirmed for more than kRadioUnconfirmedMs at now64; *forMs then says how long.
// Never true unsupervised.
bool radioLinkUnconfirmed(int address, ULONGLONG now64, ULONGLONG* forMs);

// True when the link is supervised and the robot with this address has not
// confirmed a single command since the start: wrong address, robot off or out of
// range, rather than a link that failed on the way.
bool radioLinkNeverConfirmed(int address);

// waitForUpdate timeouts of the robot with this address since the start.
unsigned int radioLinkTimeouts(int address);
