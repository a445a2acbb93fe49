#include "KeySource.h"

#include <utility>

#include "Utility.h"

namespace key_source {
namespace {
KeySampleFn& installedSource() {
  static KeySampleFn source;
  return source;
}
}  // namespace

void setKeySampleSource(KeySampleFn source) { installedSource() = std::move(source); }

}  // namespace key_source

unsigned char QKeyPressed() {
  const key_source::KeySampleFn& source = key_source::installedSource();
  return source ? source('q') : key_source::platformQKeyPressed();
}

unsigned char SpaceKeyPressed() {
  const key_source::KeySampleFn& source = key_source::installedSource();
  return source ? source(' ') : key_source::platformSpaceKeyPressed();
}
