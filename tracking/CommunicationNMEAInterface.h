// Line layer of the tracking link: a resumable reader that cuts a byte stream into
// NMEA-style lines ("$" fields separated by "," with an optional "*" and two
// upper-case hex digits of the XOR checksum), and a writer for the same format.
#pragma once

#include <cstdint>
#include <string>

#include "CommunicationMessage.h"

class CommunicationNMEAInterface {
 public:
  CommunicationNMEAInterface();
  virtual ~CommunicationNMEAInterface();
  // A copy would share the line in progress.
  CommunicationNMEAInterface(const CommunicationNMEAInterface&) = delete;
  CommunicationNMEAInterface& operator=(const CommunicationNMEAInterface&) = delete;

  // Feeds len bytes through the reader; callbacks run synchronously, in byte order.
  // A field holds at most 1023 bytes: the rest of a longer one is dropped and its
  // line is reported through OnNMEAProcessMessageChecksumError, never as valid.
  // A line of more than kMaxLineFields fields or kMaxLineBytes bytes (between "$"
  // and "*" or the line end) is reported the same way; its message keeps only the
  // fields before the one that crossed a bound (an over-long field counts with the
  // 1023 bytes it keeps).
  void NMEAProcessData(const char* buffer, int len);
  // Forgets a line in progress (its message is dropped, no callback) and
  // waits for the next "$", as a new reader does.
  void NMEAResetReader();
  // Builds the line for m (ending in a single CR) and hands it to OnNMEASend.
  void NMEASendMessage(CommunicationMessage* m);

  // A complete line; m is borrowed and valid only until the callback returns (the
  // reader reuses it for the next line).
  virtual void OnNMEAProcessMessage(CommunicationMessage* m, bool withchecksum) = 0;
  virtual void OnNMEAProcessMessageChecksumError(CommunicationMessage* m) = 0;
  virtual void OnNMEAProcessUnrecognizedChar(char c) = 0;
  virtual void OnNMEASend(const std::string& str) = 0;

  // The longest line of the tracking vocabulary, PARTICLE,id,x,y, has 4 fields and a
  // few dozen bytes. The bounds leave a wide margin for a server that adds fields or
  // prints long numbers, and they bound what a line that never ends can make the
  // reader hold: without them a flood of separators grows its message without end.
  static constexpr int kMaxLineFields = 64;
  static constexpr int kMaxLineBytes = 4096;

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
  // XOR of the line's bytes so far, in the lanes of a word; folded to one byte at
  // the "*".
  std::uint64_t mChecksum;
  // The message of the line being read, null between lines. It always points to
  // mLineMessage, which every line reuses, so reading costs no allocation.
  CommunicationMessage* mMessage;
  CommunicationMessage mLineMessage;
  // Set when a field of the current line outgrew mBuffer, or the line outgrew
  // kMaxLineFields or kMaxLineBytes; cleared at each line start.
  bool mLineOverflow;
  // Fields closed so far in the current line, and their bytes as kept plus the
  // separators after them. An over-long field counts with the bytes it keeps: its line
  // is bad already. Both stop just past their bound, so an endless line cannot wrap
  // them.
  int mLineFields;
  int mLineBytes;
  // Position of the first zero byte in the field being read, -1 while it has none:
  // the field's text ends there.
  int mFieldTextEnd;

  // Hands a field's text to mMessage, unless the line has gone past one of its
  // bounds; kept is the bytes the field counts for those.
  void CloseField(const char* text, int kept, int textLength);
  // Appends field bytes to mBuffer, as many as it has room for; more mark the line bad.
  void KeepFieldBytes(const char* bytes, int count);
  // Hands the line's message to its callback, then ends it.
  void EndLine(bool withchecksum, bool valid);
  // Ends the line's message (after its callback has returned).
  void ReleaseMessage();
  // The fields of a line from p up to the line's end, the "*" or end, whichever
  // comes first; returns where it stopped.
  const char* ReadFields(const char* p, const char* end);
  // The field buffer, checksum and bounds of a line, as a new line starts them.
  void ResetLineState();
};
