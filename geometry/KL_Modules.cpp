#include "geometry/KL_Modules.h"

namespace kl {

std::shared_ptr<IBarcodeModul> BarcodeModul;
std::shared_ptr<IZLaserModul> ZLaserModul;
std::shared_ptr<IImporter> Importer;
std::unique_ptr<TFileFilterList> FileFilterList;

void TInterfacedPersistent::AfterConstruction() {
  if (TPersistent* Owner = GetOwner()) FOwnerInterface = dynamic_cast<IInterface*>(Owner);
}

Integer TInterfacedPersistent::_AddRef() {
  return FOwnerInterface ? FOwnerInterface->_AddRef() : -1;
}

Integer TInterfacedPersistent::_Release() {
  return FOwnerInterface ? FOwnerInterface->_Release() : -1;
}

void DisposeObject(TPersistent* Data) { delete Data; }

void TInterfaceList::Add(std::shared_ptr<IInterface> Item) {
  std::lock_guard<std::mutex> Lock(FLock);
  FItems.push_back(std::move(Item));
}

void TInterfaceList::Clear() {
  std::lock_guard<std::mutex> Lock(FLock);
  FItems.clear();
}

Integer TInterfaceList::Count() const {
  std::lock_guard<std::mutex> Lock(FLock);
  return static_cast<Integer>(FItems.size());
}

void InitModules() {
  BarcodeModul = std::make_shared<TDummyBarcodeModul>();
  ZLaserModul = std::make_shared<TDummyZLaserModul>();
  Importer = std::make_shared<TDummyImporter>();
  FileFilterList = std::make_unique<TFileFilterList>();
}

void DoneModules() {
  FileFilterList.reset();
  Importer.reset();
  ZLaserModul.reset();
  BarcodeModul.reset();
}

}  // namespace kl
