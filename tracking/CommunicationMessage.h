// One message of the tracking link: a command word and an ordered list of text
// parameters. Parameters are kept as text and converted only when read.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "ShortText.h"

class CommunicationMessage {
 public:
  CommunicationMessage(const std::string& cmd, CommunicationMessage* inreplyto);
  ~CommunicationMessage();

  // Read by index: a missing parameter gives defvalue; a present one is converted
  // (text without a number gives 0, 0.0 or false, not the default).
  bool GetBool(unsigned int i, bool defvalue);
  int GetInt(unsigned int i, int defvalue);
  double GetDouble(unsigned int i, double defvalue);
  std::string GetString(unsigned int i, const std::string& defvalue);

  // Read in sequence: the Get of the same type at mPopIndex, then mPopIndex + 1
  // (also past the end).
  int PopInt(int defvalue);
  bool PopBool(bool defvalue);
  double PopDouble(double defvalue);
  std::string PopString(const std::string& defvalue);

  // Append one parameter; always true.
  bool AddBool(bool value);
  bool AddInt(int value);
  bool AddDouble(double value);
  bool AddString(const std::string& value);
  // The first non-empty field becomes the command; every later field, empty or not,
  // is appended as a parameter.
  bool AddParsedArgument(const std::string& value);

 private:
  // The reader hands each field over as bytes in its own buffer or its input,
  // without first making a string of it.
  friend class CommunicationNMEAInterface;
  // A field of the reader's line: the first non-empty one becomes the command, every
  // later one a parameter, as AddParsedArgument does.
  void AddLineField(const char* text, std::size_t length);
  // A parameter past those the line before left (one more string in mParameters).
  void AddLineParameter(const char* text, std::size_t length);
  // Gives s the storage of a string kept from an earlier line, if there is one.
  void TakeSpareStorage(std::string& s);
  // Starts the message for the reader's next line, as a new one would be. The strings
  // of the line before are written over, and its command is kept when the next line
  // has the same; strings with storage of their own that a line leaves over are kept
  // in mSpareParameters for a long field of a later one. A line of known field sizes
  // costs no allocation.
  void ClearForNextLine();
  // Ends the reader's line, so that the message holds only what the line gave.
  void EndLine();

  unsigned int mPopIndex;
  // Only within a reader's line: the command is still to come (mCommand holds the
  // line before's), and the count of parameters so far (mParameters may still hold
  // more, left from the line before).
  bool mCommandPending;
  std::size_t mLineParameters;
  std::vector<std::string> mSpareParameters;

 public:
  std::vector<std::string> mParameters;
  std::string mCommand;
  CommunicationMessage* mInReplyTo;  // never owned, never followed
};

// Inline: the reader calls it for every field.
inline void CommunicationMessage::AddLineField(const char* text, std::size_t length) {
  if (mCommandPending) {
    // Empty fields before the command are dropped.
    if (length == 0) {
      return;
    }
    // Lines of one command come in runs (a frame's PARTICLE lines).
    if (!short_text::SameText(mCommand, text, length)) {
      short_text::Overwrite(mCommand, text, length);
    }
    mCommandPending = false;
    return;
  }
  if (mLineParameters < mParameters.size()) {
    std::string& parameter = mParameters[mLineParameters];
    if (length > parameter.capacity()) {
      TakeSpareStorage(parameter);
    }
    short_text::Overwrite(parameter, text, length);
  } else {
    AddLineParameter(text, length);
  }
  ++mLineParameters;
}
