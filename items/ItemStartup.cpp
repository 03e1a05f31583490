/*
 * Sets up and tears down the shared item registry. Start-up first takes the cipher salt and the
 * hole row limit from the settings, if there are any, then creates the registry and lets the item
 * units fill it; shut-down drops the registry and puts both values back to their defaults.
 */
#include "items/ItemStartup.h"

#include <memory>
#include "geometry/Global.h"
#include "items/DocCipher.h"
#include "items/TypeBase.h"
#include "items/TypeBohr.h"
#include "items/TypeCnt0.h"
#include "items/TypeCnt1.h"
#include "items/TypeCnt2.h"
#include "items/TypeDIN.h"
#include "items/TypePock.h"
#include "items/TypeSaug.h"
#include "items/TypeText.h"
#include "items/Typeitem.h"

namespace kl {

void InitItemSubsystem() {
  if (Ini) LoadCipherSalt(*Ini);
  if (Ini) LoadHoleRowLimit(*Ini);
  ItemRegistry = std::make_unique<TItemRegistry>();
  // Each item unit adds the registration of its classes below, in the
  // order of the units.
  RegisterTypeCnt0Classes(*ItemRegistry);
  RegisterTypeitemClasses(*ItemRegistry);
  RegisterTypeCnt1Classes(*ItemRegistry);
  RegisterTypeBohrClasses(*ItemRegistry);
  RegisterTypePockClasses(*ItemRegistry);
  RegisterTypeDINClasses(*ItemRegistry);
  RegisterTypeCnt2Classes(*ItemRegistry);
  RegisterTypeTextClasses(*ItemRegistry);
  RegisterTypeSaugClasses(*ItemRegistry);
}

void DoneItemSubsystem() {
  ItemRegistry.reset();
  // Without settings a later start-up loads neither value, so both must be reset here.
  MaxHoleCount = DefaultMaxHoleCount;
  SetCipherSalt(DefaultCipherSalt);
}

}  // namespace kl
