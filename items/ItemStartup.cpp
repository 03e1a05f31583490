#include "items/ItemStartup.h"

#include <memory>
#include "geometry/Global.h"
#include "items/DocCipher.h"
#include "items/TypeBase.h"
#include "items/TypeText.h"
#include "items/Typeitem.h"

namespace kl {

void InitItemSubsystem() {
  if (Ini) LoadCipherSalt(*Ini);
  ItemRegistry = std::make_unique<TItemRegistry>();
  // Each item unit adds the registration of its classes below, in the
  // order of the units.
  RegisterTypeitemClasses(*ItemRegistry);
  RegisterTypeTextClasses(*ItemRegistry);
}

void DoneItemSubsystem() {
  ItemRegistry.reset();
  SetCipherSalt(DefaultCipherSalt);
}

}  // namespace kl
