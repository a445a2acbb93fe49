#include "CommunicationMessage.h"

#include <cstddef>
#include <sstream>
#include <utility>

#include "TextToNumber.h"

namespace {

// Compares text, lower-cased byte by byte as the default ("C") locale does (only A to
// Z change), with a lower-case word, without making the lowered copy.
bool EqualsLowered(const std::string& text, const char* word) {
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    if (word[i] == '\0') {
      return false;
    }
    char c = text[i];
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
    if (c != word[i]) {
      return false;
    }
  }
  return word[i] == '\0';
}

// What a string holds without storage of its own (15 bytes in libstdc++).
std::size_t InlineCapacity() { return std::string().capacity(); }

const char* Begin(const std::string& s) { return s.data(); }
const char* End(const std::string& s) { return s.data() + s.size(); }

}  // namespace

CommunicationMessage::CommunicationMessage(const std::string& cmd,
                                           CommunicationMessage* inreplyto)
    : mPopIndex(0),
      mCommandPending(false),
      mLineParameters(0),
      mParameters(),
      mCommand(cmd),
      mInReplyTo(inreplyto) {}

CommunicationMessage::~CommunicationMessage() = default;

bool CommunicationMessage::GetBool(unsigned int i, bool defvalue) {
  if (i >= mParameters.size()) {
    return defvalue;
  }
  const std::string& text = mParameters[i];
  if (EqualsLowered(text, "true")) {
    return true;
  }
  if (EqualsLowered(text, "false")) {
    return false;
  }
  return TextToBool(Begin(text), End(text));
}

int CommunicationMessage::GetInt(unsigned int i, int defvalue) {
  if (i >= mParameters.size()) {
    return defvalue;
  }
  return TextToInt(Begin(mParameters[i]), End(mParameters[i]));
}

double CommunicationMessage::GetDouble(unsigned int i, double defvalue) {
  if (i >= mParameters.size()) {
    return defvalue;
  }
  return TextToDouble(Begin(mParameters[i]), End(mParameters[i]));
}

std::string CommunicationMessage::GetString(unsigned int i, const std::string& defvalue) {
  if (i >= mParameters.size()) {
    return defvalue;
  }
  return mParameters[i];
}

int CommunicationMessage::PopInt(int defvalue) { return GetInt(mPopIndex++, defvalue); }

bool CommunicationMessage::PopBool(bool defvalue) { return GetBool(mPopIndex++, defvalue); }

double CommunicationMessage::PopDouble(double defvalue) {
  return GetDouble(mPopIndex++, defvalue);
}

std::string CommunicationMessage::PopString(const std::string& defvalue) {
  return GetString(mPopIndex++, defvalue);
}

bool CommunicationMessage::AddBool(bool value) {
  mParameters.emplace_back(value ? "true" : "false");
  return true;
}

bool CommunicationMessage::AddInt(int value) {
  mParameters.push_back(std::to_string(value));
  return true;
}

bool CommunicationMessage::AddDouble(double value) {
  // A default stream writes general notation with 6 significant digits; the stream
  // itself is the reference for that format, including inf and nan.
  std::ostringstream text;
  text << value;
  mParameters.push_back(text.str());
  return true;
}

bool CommunicationMessage::AddString(const std::string& value) {
  mParameters.push_back(value);
  return true;
}

bool CommunicationMessage::AddParsedArgument(const std::string& value) {
  if (mCommand.empty()) {
    mCommand = value;
  } else {
    mParameters.push_back(value);
  }
  return true;
}

void CommunicationMessage::AddLineParameter(const char* text, std::size_t length) {
  // A short field fits a string's own storage and is built in place; a long one takes
  // a string kept from an earlier line, whose storage it reuses.
  if (length <= InlineCapacity() || mSpareParameters.empty()) {
    mParameters.emplace_back(text, length);
    return;
  }
  mParameters.push_back(std::move(mSpareParameters.back()));
  mSpareParameters.pop_back();
  short_text::Overwrite(mParameters.back(), text, length);
}

void CommunicationMessage::TakeSpareStorage(std::string& s) {
  if (mSpareParameters.empty()) {
    return;
  }
  s.swap(mSpareParameters.back());
  if (mSpareParameters.back().capacity() <= InlineCapacity()) {
    mSpareParameters.pop_back();
  }
}

void CommunicationMessage::ClearForNextLine() {
  mPopIndex = 0;
  mInReplyTo = nullptr;
  mCommandPending = true;
  mLineParameters = 0;
}

void CommunicationMessage::EndLine() {
  if (mCommandPending) {
    mCommand.clear();
    mCommandPending = false;
  }
  // Strings with storage of their own are kept for later lines; the others cost
  // nothing to drop and build again.
  while (mParameters.size() > mLineParameters) {
    if (mParameters.back().capacity() > InlineCapacity()) {
      mSpareParameters.push_back(std::move(mParameters.back()));
    }
    mParameters.pop_back();
  }
}
