// The program's view of the tracking server: per particle id (0 .. 99) the last
// reported position, a heading estimated from the particle's own motion, and the
// last five accepted step lengths. All positions are image pixels (x right, y down);
// headings are degrees in [0, 360) with the y difference negated (90 = up the image).
#pragma once

#include <string>

#include "CommunicationNMEAInterface.h"

class MyTrackingClient : public CommunicationNMEAInterface {
 public:
  static const int kMaxParticles = 100;
  static const int kRingSize = 5;

  MyTrackingClient();
  // Back to the state of a new client: every table zeroed, the counters and the
  // radius 0, and the reader waiting for a new line (a line left unfinished is
  // forgotten, so it cannot swallow the next valid one).
  void reset();

  void processData(char* buff, int len);
  // Where each particle's reports are filed. By default every particle under its own
  // id. fileParticlesUnderSlots files particle particleOfSlot[s] under slot s, for s
  // below slots, moving what the tables hold of it there, and drops every other
  // particle's reports; fileParticlesUnderOwnIds goes back to the default.
  void fileParticlesUnderSlots(const int* particleOfSlot, int slots);
  void fileParticlesUnderOwnIds();
  void setNumParticles(int num);
  void setRadiusPixels(double p);
  // The accessors take ids 0 .. 99 and ignore any other (getPacketCount gives 0).
  void resetPixelDistances(int id);
  void sumPixelDistances(int id);
  unsigned int getPacketCount(int id);
  void resetPacketCount(int id);

  // A PARTICLE message whose id lies outside 0 .. 99 is dropped without a trace.
  void OnNMEAProcessMessage(CommunicationMessage* m, bool withchecksum) override;
  void OnNMEAProcessMessageChecksumError(CommunicationMessage* m) override;
  void OnNMEAProcessUnrecognizedChar(char c) override;
  void OnNMEASend(const std::string& str) override;

  int mParticleMessagesCount;            // PARTICLE messages since the last STEP_START
  // Messages of any kind ever handled (it wraps): a reader tells "the server sent
  // something since I last looked" by comparing with its own copy.
  unsigned int messageSerial;
  unsigned int frameSerial;              // FRAMENUMBER messages ever handled (it wraps)
  unsigned int frameEndSerial;           // STEP_STOP messages ever handled (it wraps)
  int mFrameNumber;                      // last FRAMENUMBER; 0 after STEP_START
  unsigned int numOfParticles;           // particles the controller follows
  double xPos[kMaxParticles];            // last reported position [px]
  double yPos[kMaxParticles];
  double xPosPrev[kMaxParticles];        // anchor: position at the last heading update [px]
  double yPosPrev[kMaxParticles];
  double estOrient[kMaxParticles];       // motion heading [deg, 0 .. 360)
  double estOrientPrev[kMaxParticles];   // heading before its last update [deg]
  double xCenter[kMaxParticles];         // robot centre, written by pose estimation [px]
  double yCenter[kMaxParticles];
  double radiusPixels;                   // robot radius [px], stored only
  double pixelDist[kMaxParticles][kRingSize];  // last five accepted step lengths [px]
  unsigned char pixelDistIndex[kMaxParticles]; // ring slot the next step overwrites
  double pixelDistSum[kMaxParticles];    // ring sum as of the last sumPixelDistances [px]
  double pixelDistTemp;                  // step length of the message being handled [px]
  unsigned int currentParticle;          // id of the PARTICLE message being handled
  unsigned int packetCount[kMaxParticles];  // PARTICLE messages since resetPacketCount
  // PARTICLE messages ever received per particle; never reset (it wraps), so a
  // reader can tell "reported since I last looked" by comparing with its own copy.
  unsigned int reportSerial[kMaxParticles];
  // Frame number (FRAMENUMBER) of the frame each particle was last reported in. A
  // frame spans several receives, so this is stamped here, as each report comes.
  int reportFrame[kMaxParticles];
  // The slot each particle id's reports are filed under; -1: dropped.
  int slotOfParticle[kMaxParticles];
};
