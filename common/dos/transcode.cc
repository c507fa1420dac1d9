// A system without a converter from UTF-8 (the MS-DOS build): capture logs and reply files are
// read as the Shift-JIS they are taken for.
#include "common/transcode.h"

namespace common {

std::unique_ptr<Cp932Encoder> open_cp932_encoder() { return nullptr; }

}  // namespace common
