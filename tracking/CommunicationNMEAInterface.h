// Line layer of the tracking link: a resumable reader that cuts a byte stream into
// NMEA-style lines ("$" fields separated by "," with an optional "*" and two
// upper-case hex digits of the XOR checksum), and a writer for the same format.
#pragma once

#include <string>

#include "CommunicationMessage.h"

class CommunicationNMEAInterface {
 public:
  CommunicationNMEAInterface();
  // Releases a message still pending (a line that never ended).
  virtual ~CommunicationNMEAInterface();
  // The reader owns its pending message; a copy would release it twice.
  CommunicationNMEAInterface(const CommunicationNMEAInterface&) = delete;
  CommunicationNMEAInterface& operator=(const CommunicationNMEAInterface&) = delete;

  // Feeds len bytes through the reader; callbacks run synchronously, in byte order.
  // A field holds at most 1023 bytes: the rest of a longer one is dropped and its
  // line is reported through OnNMEAProcessMessageChecksumError, never as valid.
  void NMEAProcessData(const char* buffer, int len);
  // Builds the line for m (ending in a single CR) and hands it to OnNMEASend.
  void NMEASendMessage(CommunicationMessage* m);

  // A complete line; m is borrowed and destroyed when the callback returns.
  virtual void OnNMEAProcessMessage(CommunicationMessage* m, bool withchecksum) = 0;
  virtual void OnNMEAProcessMessageChecksumError(CommunicationMessage* m) = 0;
  virtual void OnNMEAProcessUnrecognizedChar(char c) = 0;
  virtual void OnNMEASend(const std::string& str) = 0;

 private:
  enum eState {
    cState_None = 0,
    cState_Argument = 1,
    cState_Checksum1 = 2,
    cState_Checksum2 = 3,
    cState_Checksum2Discard = 4,
  };

  eState mState;
  static const int mBufferSize = 1024;
  char mBuffer[mBufferSize];
  int mBufferPos;
  int mChecksum;
  CommunicationMessage* mMessage;
  // Set when a field of the current line outgrew mBuffer; cleared at each line start.
  bool mLineOverflow;
  // Position of the first zero byte in the field being read, -1 while it has none:
  // the field's text ends there.
  int mFieldTextEnd;

  // Stores the zero byte after the field and hands the field to mMessage.
  void CloseField();
  // Destroys mMessage (after its callback has returned).
  void ReleaseMessage();
};
