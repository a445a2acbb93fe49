#include "CommunicationNMEAInterface.h"

#include <cstddef>
#include <cstdint>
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

// Passes the field bytes from p on, up to the first special byte or end, and XORs
// them into checksum, a byte per lane of a word (see FoldChecksum). Returns where it
// stopped.
const char* ScanFieldRun(const char* p, const char* end, std::uint64_t& checksum) {
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // Eight bytes at a time. Every special byte lies below '-' (0x2D), and the usual
  // field bytes (letters, digits, '.', '-') do not: a word without a byte below it
  // is passed whole; in one with such a byte, the lowest one is found exactly, and
  // it is either special or passed on its own.
  const std::uint64_t kOnes = 0x0101010101010101u;
  const std::uint64_t kHighBits = 0x8080808080808080u;
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    const std::uint64_t below = (word - kOnes * 0x2Du) & ~word & kHighBits;
    if (below == 0) {
      checksum ^= word;
      p += 8;
      continue;
    }
    const unsigned int before = static_cast<unsigned int>(__builtin_ctzll(below)) / 8u;
    checksum ^= word & ((std::uint64_t{1} << (8u * before)) - 1u);
    p += before;
    if (IsSpecial(*p)) {
      return p;
    }
    checksum ^= static_cast<unsigned char>(*p);
    ++p;
  }
#endif
  while (p != end && !IsSpecial(*p)) {
    checksum ^= static_cast<unsigned char>(*p);
    ++p;
  }
  return p;
}

// The XOR of the bytes summed in lanes: XOR works per bit, so the lanes' XOR is it.
unsigned int FoldChecksum(std::uint64_t lanes) {
  lanes ^= lanes >> 32;
  lanes ^= lanes >> 16;
  lanes ^= lanes >> 8;
  return static_cast<unsigned int>(lanes & 0xFFu);
}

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

inline void CommunicationNMEAInterface::CloseField(const char* text, int kept, int textLength) {
  ++mLineFields;
  mLineBytes += kept;
  if (mLineFields > kMaxLineFields || mLineBytes > kMaxLineBytes) {
    // No line of the vocabulary comes near the bounds: the line is bad, and nothing
    // more of it is kept, however long it goes on.
    mLineOverflow = true;
    mLineFields = kMaxLineFields + 1;
    mLineBytes = kMaxLineBytes + 1;
    mFieldTextEnd = -1;
    return;
  }
  mMessage->AddLineField(text, static_cast<std::size_t>(textLength));
  mFieldTextEnd = -1;
}

void CommunicationNMEAInterface::KeepFieldBytes(const char* bytes, int count) {
  const int room = mBufferSize - 1 - mBufferPos;
  const int kept = count < room ? count : room;
  if (count > room) {
    mLineOverflow = true;
  }
  std::memcpy(mBuffer + mBufferPos, bytes, static_cast<std::size_t>(kept));
  mBufferPos += kept;
}

void CommunicationNMEAInterface::EndLine(bool withchecksum, bool valid) {
  mMessage->EndLine();
  if (valid) {
    OnNMEAProcessMessage(mMessage, withchecksum);
  } else {
    OnNMEAProcessMessageChecksumError(mMessage);
  }
  ReleaseMessage();
}

void CommunicationNMEAInterface::ReleaseMessage() { mMessage = nullptr; }

void CommunicationNMEAInterface::NMEAProcessData(const char* buffer, int len) {
  if (len <= 0) {
    return;
  }
  const char* p = buffer;
  const char* const end = buffer + len;
  while (p != end) {
    if (mState == cState_Argument) {
      p = ReadFields(p, end);
      continue;
    }
    const char c = *p++;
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

      case cState_Checksum1:
        mChecksum = FoldChecksum(mChecksum);
        // Only a line feed ends the line here; a carriage return is a wrong digit.
        if (c == '\n') {
          EndLine(true, false);
          mState = cState_None;
        } else if (c == kHexDigits[(mChecksum >> 4) & 0xF]) {
          mState = cState_Checksum2;
        } else {
          EndLine(true, false);
          mState = cState_Checksum2Discard;
        }
        break;

      case cState_Checksum2:
        EndLine(true, c == kHexDigits[mChecksum & 0xF] && !mLineOverflow);
        mState = cState_None;
        break;

      case cState_Checksum2Discard:
        // The low digit of a line whose high digit was wrong.
        mState = cState_None;
        break;

      case cState_Argument:
        break;
    }
  }
}

const char* CommunicationNMEAInterface::ReadFields(const char* p, const char* end) {
  // Field bytes come in runs, passed in one scan. A field holds at most
  // mBufferSize - 1 bytes. The bytes of a longer field are dropped (still counted in
  // the checksum), and the line, whose content is then incomplete, ends as a checksum
  // error, never as a valid message. Its end is found as usual, so the next line
  // reads normally.
  std::uint64_t checksum = mChecksum;
  while (true) {
    const char* const runStart = p;
    p = ScanFieldRun(p, end, checksum);
    const int run = static_cast<int>(p - runStart);
    if (p == end) {
      // The field goes on in the next input: its bytes so far are kept.
      KeepFieldBytes(runStart, run);
      break;
    }
    const char c = *p++;
    if (c == '\0') {
      // The zero byte: kept and counted like any field byte (XOR with 0 leaves the
      // checksum), but the field's text ends at the first one.
      KeepFieldBytes(runStart, run);
      if (mBufferPos < mBufferSize - 1) {
        if (mFieldTextEnd < 0) {
          mFieldTextEnd = mBufferPos;
        }
        mBuffer[mBufferPos++] = c;
      } else {
        mLineOverflow = true;
      }
      if (p == end) {
        break;
      }
      continue;
    }
    if (mBufferPos == 0 && run < mBufferSize) {
      // The whole field lies in this input (the usual case): handed on from there,
      // without a copy.
      CloseField(runStart, run, run);
    } else {
      KeepFieldBytes(runStart, run);
      CloseField(mBuffer, mBufferPos, mFieldTextEnd >= 0 ? mFieldTextEnd : mBufferPos);
    }
    if (c == ',') {
      ++mLineBytes;
      checksum ^= static_cast<unsigned char>(c);
      mBufferPos = 0;
      if (p == end) {
        break;
      }
      continue;
    }
    mChecksum = checksum;
    if (c == '*') {
      // The "*" is not part of the checksum.
      mState = cState_Checksum1;
    } else {
      // A line end.
      EndLine(false, !mLineOverflow);
      mState = cState_None;
    }
    return p;
  }
  mChecksum = checksum;
  return p;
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
