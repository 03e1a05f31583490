// The Pelkor post-processor: the extended 840D writer unchanged, registered
// under the post-processor number 15.
#pragma once
#include "postproc/M_840Dext.h"

namespace kl {

class TPelkor : public TExtended840D {
public:
  std::string ClassName() const override { return "TPelkor"; }
};

}  // namespace kl
