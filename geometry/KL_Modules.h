// Plug points of the optional modules: the barcode scanner and Z-laser
// projection modules of the job list, and the importer of the outside 3D
// design product's panel files. Each is reached through a global that always
// holds an object: InitModules installs do-nothing defaults, so callers never
// test for absence; a real module (or the importer form) replaces one.
//
// Also the owner-counted persistent base and the dispose routine of owning
// containers.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "platform/Classes.h"
#include "platform/Types.h"

namespace kl {

class TKontur;
class TKelmDoc;
class TAnschlag;

// The base interface of objects that interface references may count.
class IInterface {
public:
  virtual ~IInterface() = default;
  virtual Integer _AddRef() = 0;
  virtual Integer _Release() = 0;
};

// ---------------------------------------------------------------------------
// Module interfaces. Lifetime is that of the shared pointers that hold them.

// The job-list window as the barcode module sees it. Tables are 1 or 2, rows
// 1-based as the job list counts them.
class IJobListForm {
public:
  virtual ~IJobListForm() = default;
  virtual bool GetTableActive(Integer Table) = 0;
  virtual void SetTableActive(Integer Table, bool Value) = 0;
  virtual Integer GetRowCount() = 0;
  virtual TAnschlag* GetRowStop(Integer Row) = 0;
  virtual TKelmDoc* GetRowDocument(Integer Row) = 0;
  virtual void SetRowDocument(Integer Row, TKelmDoc* Doc) = 0;
  virtual bool GetRowMirrorX(Integer Row) = 0;
  virtual void SetRowMirrorX(Integer Row, bool Value) = 0;
  virtual bool GetRowMirrorY(Integer Row) = 0;
  virtual void SetRowMirrorY(Integer Row, bool Value) = 0;
  virtual TKelmDoc* LoadDocument(const std::string& FileName) = 0;
};

// What every optional module answers.
class ICustomModul {
public:
  virtual ~ICustomModul() = default;
  virtual bool GetActive() = 0;
  virtual void SetActive(bool Value) = 0;
  virtual bool IsAvailable() = 0;
  virtual void SetOwner(void* P) = 0;
  virtual void Prepare() = 0;
};

class IBarcodeModul : public virtual ICustomModul {
public:
  // The module's own listener object; none for the default.
  virtual std::shared_ptr<IInterface> GetListener() = 0;
  virtual void SetListener(IJobListForm* L) = 0;
  virtual void ReleaseTable(Integer Table) = 0;
};

class IZLaserModul : public virtual ICustomModul {
public:
  virtual void SetOutlineParam1(Double V) = 0;
  virtual void SetOutlineParam2(Double V) = 0;
  virtual void SetOutlineParam3(Double V) = 0;
  virtual void ClearOutlines() = 0;
  virtual void LaserKeyDown() = 0;
  // The module copies what it needs; the outline stays the caller's.
  virtual void AddOutline(const TKontur* Outline) = 0;
};

class IImporter {
public:
  virtual ~IImporter() = default;
  // The imported panel root item, or none. The importer may change the name
  // (e.g. to the file it really read).
  virtual std::unique_ptr<TPersistent> Import(std::string& FileName) = 0;
};

// ---------------------------------------------------------------------------
// Do-nothing defaults

class TDummyCustomModul : public virtual ICustomModul {
public:
  bool GetActive() override { return false; }
  void SetActive(bool) override {}
  bool IsAvailable() override { return false; }
  void SetOwner(void*) override {}
  void Prepare() override {}
};

class TDummyBarcodeModul : public TDummyCustomModul, public IBarcodeModul {
public:
  std::shared_ptr<IInterface> GetListener() override { return nullptr; }
  void SetListener(IJobListForm*) override {}
  void ReleaseTable(Integer) override {}
};

class TDummyZLaserModul : public TDummyCustomModul, public IZLaserModul {
public:
  void SetOutlineParam1(Double) override {}
  void SetOutlineParam2(Double) override {}
  void SetOutlineParam3(Double) override {}
  void ClearOutlines() override {}
  void LaserKeyDown() override {}
  void AddOutline(const TKontur*) override {}
};

class TDummyImporter : public IImporter {
public:
  std::unique_ptr<TPersistent> Import(std::string&) override { return nullptr; }
};

// ---------------------------------------------------------------------------
// Owner-counted persistent objects

constexpr Integer S_OK = 0;
constexpr Integer E_NOINTERFACE = static_cast<Integer>(0x80004002u);

// A persistent object whose lifetime belongs to its owner: counting is
// forwarded to the owner's interface, and without one it answers -1 and the
// object is freed only explicitly.
class TInterfacedPersistent : public TPersistent, public IInterface {
public:
  // The owner whose counting this object shares; none by default.
  virtual TPersistent* GetOwner() const { return nullptr; }
  // Fetches the owner's interface; the creator calls it once the object is
  // fully built (a C++ constructor cannot ask the override of GetOwner).
  void AfterConstruction();

  // S_OK and Obj set when this object implements I, else E_NOINTERFACE.
  template <class I>
  Integer QueryInterface(I*& Obj) {
    Obj = dynamic_cast<I*>(this);
    return Obj ? S_OK : E_NOINTERFACE;
  }
  Integer _AddRef() override;
  Integer _Release() override;

private:
  IInterface* FOwnerInterface = nullptr;
};

// Frees the object passed; the dispose routine of containers that own their
// objects.
void DisposeObject(TPersistent* Data);

// ---------------------------------------------------------------------------
// File filter list

// A thread-safe list of interface references.
class TInterfaceList {
public:
  void Add(std::shared_ptr<IInterface> Item);
  void Clear();
  Integer Count() const;

private:
  mutable std::mutex FLock;
  std::vector<std::shared_ptr<IInterface>> FItems;
};

class TFileFilterList {
public:
  TInterfaceList& List() { return *FList; }

private:
  std::unique_ptr<TInterfaceList> FList = std::make_unique<TInterfaceList>();
};

// ---------------------------------------------------------------------------
// Globals

extern std::shared_ptr<IBarcodeModul> BarcodeModul;
extern std::shared_ptr<IZLaserModul> ZLaserModul;
// The importer form installs itself here and sets none when it goes.
extern std::shared_ptr<IImporter> Importer;
extern std::unique_ptr<TFileFilterList> FileFilterList;

// Start-up: the barcode, Z-laser and importer defaults, then the file filter
// list, in this order.
void InitModules();
// Shut-down: the file filter list, then the importer, Z-laser and barcode
// references.
void DoneModules();

}  // namespace kl
