// How a program reads its capture log or reply file: as it is, or, saved in UTF-8 or UTF-16,
// as its code page 932 form. Defined by common/text_input.cc where the system can convert UTF-8,
// and by common/dos/text_input.cc on MS-DOS, which reads every input as it is.
#pragma once

#include <cstdint>
#include <memory>

#include "common/byte_io.h"
#include "common/rereadable_source.h"
#include "common/transcode.h"
#include "common/utf8_input.h"

namespace common {

// What a program reads its capture log or reply file through. A file that can seek is looked
// at first, its first detection window for UTF-16 (utf16_form), and up to the first byte that
// is not ASCII and the detection window after it, and read from its start again: Shift-JIS
// (and ASCII) is read straight from the file, UTF-8 and UTF-16 through a Cp932Source. A pipe is
// read through a Cp932Source that decides as it goes. Either way a Cp932Source has a
// RereadableSource over it, since its bytes are not the file's and cannot be sought: the reader's
// offsets count its code page 932 bytes. Named as cp932, or where the system has no converter, the
// file is read as it is.
class TextInput {
 public:
  using EncoderOpener = std::unique_ptr<Cp932Encoder> (*)();
  TextInput(ByteSource& file, bool can_seek, InputEncoding encoding, EncoderOpener open_encoder,
            RereadableSource::ScratchOpener open_scratch);

  ByteSource& source() { return *source_; }
  std::uint64_t unmappable() const { return converter_ ? converter_->unmappable() : 0; }
  std::uint64_t invalid() const { return converter_ ? converter_->invalid() : 0; }
  bool converting() const { return converter_ && converter_->converting(); }

 private:
  // The converter, owned as a ByteSource, so that a build which never makes one (DOS, whose
  // common/dos/text_input.cc reads every input as it is) carries none of its code.
  std::unique_ptr<ByteSource> owned_converter_;
  Cp932Source* converter_ = nullptr;
  std::unique_ptr<RereadableSource> rereadable_;
  ByteSource* source_;
};

}  // namespace common
