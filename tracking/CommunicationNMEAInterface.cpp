#include "CommunicationNMEAInterface.h"

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

CommunicationNMEAInterface::CommunicationNMEAInterface()
    : mState(cState_None), mBufferPos(0), mChecksum(0), mMessage(nullptr),
      mLineOverflow(false) {}

CommunicationNMEAInterface::~CommunicationNMEAInterface() { ReleaseMessage(); }

void CommunicationNMEAInterface::CloseField() {
  mBuffer[mBufferPos] = '\0';
  // The field is taken as zero-terminated text, so a NUL byte inside a field ends it.
  mMessage->AddParsedArgument(std::string(mBuffer));
}

void CommunicationNMEAInterface::ReleaseMessage() {
  delete mMessage;
  mMessage = nullptr;
}

void CommunicationNMEAInterface::NMEAProcessData(const char* buffer, int len) {
  for (int i = 0; i < len; ++i) {
    const char c = buffer[i];
    switch (mState) {
      case cState_None:
        if (c == '$') {
          mMessage = new CommunicationMessage(std::string(), nullptr);
          mBufferPos = 0;
          mChecksum = 0;
          mLineOverflow = false;
          mState = cState_Argument;
        } else {
          OnNMEAProcessUnrecognizedChar(c);
        }
        break;

      case cState_Argument:
        if (c == ',') {
          CloseField();
          mChecksum ^= static_cast<unsigned char>(c);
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
          // A field may hold mBufferSize - 1 bytes and its terminating zero. The bytes
          // of a longer field are dropped (still counted in the checksum), and the
          // line, whose content is then incomplete, ends as a checksum error and is
          // never reported as a valid message. Its end is found as usual, so the next
          // line reads normally.
          if (mBufferPos < mBufferSize - 1) {
            mBuffer[mBufferPos++] = c;
          } else {
            mLineOverflow = true;
          }
          mChecksum ^= static_cast<unsigned char>(c);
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
