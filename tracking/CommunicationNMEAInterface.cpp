#include "CommunicationNMEAInterface.h"

#include <cstddef>
#include <cstring>

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

// Bytes that end a run of ordinary field bytes: the separators, the line ends, and
// the zero byte, which cuts a field's text short.
struct FieldByteTable {
  bool special[256];
  FieldByteTable() : special() {
    special[static_cast<unsigned char>(',')] = true;
    special[static_cast<unsigned char>('*')] = true;
    special[static_cast<unsigned char>('\r')] = true;
    special[static_cast<unsigned char>('\n')] = true;
    special[0] = true;
  }
};
const FieldByteTable kFieldBytes;

bool IsSpecial(char c) { return kFieldBytes.special[static_cast<unsigned char>(c)]; }

}  // namespace

// A new reader is a reset one: the reset names every member of the reader's state.
CommunicationNMEAInterface::CommunicationNMEAInterface()
    : mMessage(nullptr), mLineMessage(std::string(), nullptr) {
  NMEAResetReader();
}

CommunicationNMEAInterface::~CommunicationNMEAInterface() = default;

void CommunicationNMEAInterface::NMEAResetReader() {
  ReleaseMessage();
  mState = cState_None;
  ResetLineState();
}

void CommunicationNMEAInterface::ResetLineState() {
  mBufferPos = 0;
  mChecksum = 0;
  mLineOverflow = false;
  mLineFields = 0;
  mLineBytes = 0;
  mFieldTextEnd = -1;
}

void CommunicationNMEAInterface::CloseField() {
  ++mLineFields;
  mLineBytes += mBufferPos;
  if (mLineFields > kMaxLineFields || mLineBytes > kMaxLineBytes) {
    // No line of the vocabulary comes near the bounds: the line is bad, and nothing
    // more of it is kept, however long it goes on.
    mLineOverflow = true;
    mLineFields = kMaxLineFields + 1;
    mLineBytes = kMaxLineBytes + 1;
    mFieldTextEnd = -1;
    return;
  }
  mBuffer[mBufferPos] = '\0';
  // The field is handed on as zero-terminated text, so a zero byte inside it ends it.
  const int textLength = mFieldTextEnd >= 0 ? mFieldTextEnd : mBufferPos;
  mMessage->AddParsedArgument(mBuffer, static_cast<std::size_t>(textLength));
  mFieldTextEnd = -1;
}

void CommunicationNMEAInterface::ReleaseMessage() { mMessage = nullptr; }

void CommunicationNMEAInterface::NMEAProcessData(const char* buffer, int len) {
  int i = 0;
  while (i < len) {
    if (mState == cState_Argument) {
      // Field bytes come in runs: copy a run in a tight loop. A field holds at most
      // mBufferSize - 1 bytes and its terminating zero. The bytes of a longer field
      // are dropped (still counted in the checksum), and the line, whose content is
      // then incomplete, ends as a checksum error, never as a valid message. Its end
      // is found as usual, so the next line reads normally.
      const int runStart = i;
      unsigned int checksum = 0;
      while (i < len && !IsSpecial(buffer[i])) {
        checksum ^= static_cast<unsigned char>(buffer[i]);
        ++i;
      }
      mChecksum ^= static_cast<int>(checksum);
      const int run = i - runStart;
      const int room = mBufferSize - 1 - mBufferPos;
      const int kept = run < room ? run : room;
      if (run > room) {
        mLineOverflow = true;
      }
      std::memcpy(mBuffer + mBufferPos, buffer + runStart, static_cast<std::size_t>(kept));
      mBufferPos += kept;
      if (i == len) {
        return;
      }
    }

    const char c = buffer[i++];
    switch (mState) {
      case cState_None:
        if (c == '$') {
          mLineMessage.ClearForNextLine();
          mMessage = &mLineMessage;
          ResetLineState();
          mState = cState_Argument;
        } else {
          OnNMEAProcessUnrecognizedChar(c);
        }
        break;

      case cState_Argument:
        if (c == ',') {
          CloseField();
          ++mLineBytes;
          mChecksum ^= c;
          mBufferPos = 0;
        } else if (c == '*') {
          // The "*" is not part of the checksum.
          CloseField();
          mState = cState_Checksum1;
        } else if (c == '\n' || c == '\r') {
          CloseField();
          if (mLineOverflow) {
            OnNMEAProcessMessageChecksumError(mMessage);
          } else {
            OnNMEAProcessMessage(mMessage, false);
          }
          ReleaseMessage();
          mState = cState_None;
        } else {
          // The zero byte: stored and counted like any field byte (XOR with 0 leaves
          // the checksum), but the field's text ends at the first one.
          if (mBufferPos < mBufferSize - 1) {
            if (mFieldTextEnd < 0) {
              mFieldTextEnd = mBufferPos;
            }
            mBuffer[mBufferPos++] = c;
          } else {
            mLineOverflow = true;
          }
        }
        break;

      case cState_Checksum1:
        // Only a line feed ends the line here; a carriage return is a wrong digit.
        if (c == '\n') {
          OnNMEAProcessMessageChecksumError(mMessage);
          ReleaseMessage();
          mState = cState_None;
        } else if (c == kHexDigits[(mChecksum >> 4) & 0xF]) {
          mState = cState_Checksum2;
        } else {
          OnNMEAProcessMessageChecksumError(mMessage);
          ReleaseMessage();
          mState = cState_Checksum2Discard;
        }
        break;

      case cState_Checksum2:
        if (c == kHexDigits[mChecksum & 0xF] && !mLineOverflow) {
          OnNMEAProcessMessage(mMessage, true);
        } else {
          OnNMEAProcessMessageChecksumError(mMessage);
        }
        ReleaseMessage();
        mState = cState_None;
        break;

      case cState_Checksum2Discard:
        // The low digit of a line whose high digit was wrong.
        mState = cState_None;
        break;
    }
  }
}

void CommunicationNMEAInterface::NMEASendMessage(CommunicationMessage* m) {
  std::string line = "$";
  line += m->mCommand;
  for (const std::string& parameter : m->mParameters) {
    line += ',';
    line += parameter;
  }
  unsigned int checksum = 0;
  for (std::string::size_type i = 1; i < line.size(); ++i) {
    checksum ^= static_cast<unsigned char>(line[i]);
  }
  line += '*';
  line += kHexDigits[(checksum >> 4) & 0xF];
  line += kHexDigits[checksum & 0xF];
  line += '\r';
  OnNMEASend(line);
}
