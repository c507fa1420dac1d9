// How a capture log or reply file is read on a system that keeps to Shift-JIS input (DOS): as it
// is, whatever the encoding asked for; a device, which cannot seek, through a RereadableSource.
#include "common/text_input.h"

#include <memory>
#include <utility>

namespace common {

TextInput::TextInput(ByteSource& file, bool can_seek, InputEncoding /*encoding*/,
                     EncoderOpener /*open_encoder*/, RereadableSource::ScratchOpener open_scratch)
    : source_(&file) {
  if (can_seek) return;
  rereadable_ = std::make_unique<RereadableSource>(file, std::move(open_scratch));
  source_ = rereadable_.get();
}

}  // namespace common
