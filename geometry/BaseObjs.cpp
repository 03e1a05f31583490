/*
 * Implements the values a document is built from: numbers, texts, flags and points that may hold a
 * formula in place of a plain value, and that can be streamed, kept in an ini file, swapped and
 * assigned. A change travels upward: a setter calls Changed, which fires OnChange into the
 * parent's ChildChanged, or waits for the outermost EndUpdate while an update is open. Formulas
 * are answered upward too, through OnEvaluate, whereas EvaluateAll runs downward over the
 * registered dependants and turns formulas into values. Load and Store frame each object with a
 * version number, and the base AssignTo copies by storing and loading again. The id map and the
 * update counts are shared without a lock, so one thread has to own them all.
 */
#include "geometry/BaseObjs.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <charconv>
#include <cstdint>
#include <climits>
#include <cmath>
#include <map>
#include <thread>
#include <typeinfo>
#include <unordered_map>
#include "geometry/LengUnits.h"
#include "platform/IniFiles.h"
#include "platform/Rounding.h"
#include "platform/Streams.h"
#include "platform/StringList.h"
#include "platform/SysUtils.h"

#if defined(__GLIBCXX__)
#include <cxxabi.h>
#endif

// The id map and the update counters are not locked: only the main thread
// may touch them. Generation callbacks reach base objects through the
// main-thread queue; this catches any that do not.
#define KL_ASSERT_MAIN_THREAD() assert(::kl::IsMainThread() && "base objects are main-thread only")

namespace kl {

namespace {

// The default id stands for "no owner yet"; IsMainThread then lets the calling thread claim the
// role.
std::atomic<std::thread::id> gMainThread{};

using TObjectIdMap = std::map<Cardinal, TBaseObject*>;

// Never freed: objects with static storage may still unregister at exit.
TObjectIdMap& IdMap() {
  // Built on first use, so an object with static storage can register whatever the order in which
  // the translation units are initialised.
  static TObjectIdMap* map = new TObjectIdMap();
  return *map;
}

// Raised before use, so the constructor hands out numbers from 1.
Cardinal gLastObjectId = 0;

// True when Obj's class is Model's class or derives from it.
bool IsOfClassOf(const TPersistent* Obj, const TPersistent* Model) {
  const std::type_info& objType = typeid(*Obj);
  const std::type_info& modelType = typeid(*Model);
  if (objType == modelType) return true;
#if defined(__GLIBCXX__)
  // The cast to void gives the address of the complete object, which is what an upcast starting
  // from its dynamic type has to begin with.
  void* p = const_cast<void*>(dynamic_cast<const void*>(Obj));
  // Succeeds when Model's class is a base of Obj's class. p is moved along to that base and then
  // dropped; just the answer counts.
  return objType.__do_upcast(static_cast<const abi::__class_type_info*>(&modelType), &p);
#else
  // Without this runtime call the classes must match exactly, so AssignTo then refuses a
  // destination of a derived class.
  return false;
#endif
}

// Compares characters directly, so neither the locale nor a negative char value matters, as they
// would with std::isdigit.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Answers -1 for a character that is no digit; TextToInt takes that as a failure.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void ReplaceAll(std::string& S, char From, char To) {
  if (From == To) return;
  for (char& c : S)
    if (c == From) c = To;
}

// Axes count from 1. Any number other than 1 and 2 gives z, so callers keep to 1 .. 3.
Extended Component(const TVektor& V, int I) { return I == 1 ? V.x : I == 2 ? V.y : V.z; }

// Text to real as a Double holds it: a number beyond its range is none.
bool TextToDouble(const std::string& S, Double& Value) {
  Extended v = 0;
  // Value is left as it was on failure. The empty text passes as 0, as it does in TextToReal.
  if (!TextToReal(S, v) || !FitsDouble(v)) return false;
  Value = static_cast<Double>(v);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------

void InitObjectIdMap() {
  // Stores the calling thread unconditionally, so it also replaces an owner that an earlier
  // IsMainThread call has claimed.
  gMainThread.store(std::this_thread::get_id());
  IdMap();
}

// While no owner is set, the first thread that asks becomes the main thread.
bool IsMainThread() {
  std::thread::id owner = gMainThread.load();
  if (owner == std::thread::id()) {
    // Two threads may ask first at the same time; the exchange lets one win, and reading the owner
    // again tells the other that it lost.
    gMainThread.compare_exchange_strong(owner, std::this_thread::get_id());
    owner = gMainThread.load();
  }
  return owner == std::this_thread::get_id();
}

TBaseObject* FindBaseObjectById(Cardinal Id) {
  KL_ASSERT_MAIN_THREAD();
  // Searched with find, since the index operator would add an empty entry for each unknown number.
  auto it = IdMap().find(Id);
  return it == IdMap().end() ? nullptr : it->second;
}

std::size_t ObjectIdMapCount() { return IdMap().size(); }

Cardinal LastObjectId() { return gLastObjectId; }

// The last source of a panel size: TChangingObject::GetMax asks it when the evaluator gives no
// number. It may be empty.
TPanelSizeHook PanelSizeHook;

// ---------------------------------------------------------------------------

void StreamWriteString(TStream& Stream, const std::string& S) {
  // The length goes out as a signed 32-bit number, so a longer text could not be read back. "abc"
  // is written as 3 followed by its three bytes, without a terminator.
  if (S.size() > static_cast<std::size_t>(INT32_MAX)) throw EWriteError("String too long for stream");
  Stream.WriteInteger(static_cast<Integer>(S.size()));
  if (!S.empty()) Stream.WriteBuffer(S.data(), S.size());
}

std::string StreamReadString(TStream& Stream) {
  const Integer n = Stream.ReadInteger();
  // A negative length, as from a damaged stream, reads as the empty text, and no further bytes are
  // taken.
  if (n <= 0) return std::string();
  // Tested before the buffer is made, so a damaged length cannot ask for up to 2 GB of memory.
  if (n > Stream.Remaining()) throw EReadError("Stream read error");
  std::string s(static_cast<std::size_t>(n), '\0');
  Stream.ReadBuffer(s.data(), s.size());
  return s;
}

void StreamWriteStringS(TStream& Stream, const TStringList& List) {
  Stream.WriteInteger(List.Count());
  for (int i = 0; i < List.Count(); ++i) StreamWriteString(Stream, List[i]);
}

void StreamReadStringS(TStream& Stream, TStringList& List) {
  // Emptied before reading; when a read throws half way, the list holds the texts read so far.
  List.Clear();
  const Integer n = Stream.ReadInteger();
  for (Integer i = 0; i < n; ++i) List.Add(StreamReadString(Stream));
}

// ---------------------------------------------------------------------------

std::string MakeNativeString(const std::string& S) {
  // Gives the form kept in files, with a point and commas. The order counts: with "," as decimal
  // and ";" as list separator, "1,5;2" becomes "1.5;2" and then "1.5,2". The other way round the
  // list separator would end up as a point too, giving "1.5.2".
  std::string r = Trim(S);
  ReplaceAll(r, FormatSettings().DecimalSeparator, '.');
  ReplaceAll(r, FormatSettings().ListSeparator, ',');
  return r;
}

// The way back for the user's settings, in the opposite order. With the same separators "1.5,2"
// becomes "1.5;2" and then "1,5;2"; replacing the point first would make both commas alike, and
// the number would fall apart into "1;5;2".
std::string MakeInternationalString(const std::string& S) {
  std::string r = Trim(S);
  ReplaceAll(r, ',', FormatSettings().ListSeparator);
  ReplaceAll(r, '.', FormatSettings().DecimalSeparator);
  return r;
}

// Checks the whole text against the grammar below before converting it. Value is set on success
// alone, and the empty text succeeds as 0, so a caller for whom empty means failure must test that
// itself.
bool TextToReal(const std::string& S, Extended& Value) {
  std::string t = Trim(S);
  if (t.empty()) {
    Value = 0;
    return true;
  }
  // The user's separator and the point are both accepted. With "," set, "1,5" becomes "1.5" and a
  // trailing one is dropped, "12," giving "12". Just the first is replaced; a second one fails the
  // scan.
  const std::size_t sep = t.find(FormatSettings().DecimalSeparator);
  if (sep != std::string::npos) {
    if (sep + 1 == t.size())
      t.erase(sep);
    else
      t[sep] = '.';
  }
  // [sign] digits [. digits] [e [sign] digits], at least one mantissa digit.
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  // Skips a plus but keeps a minus, which from_chars reads itself.
  const std::size_t numStart = i > 0 && t[0] == '+' ? 1 : 0;
  int digits = 0;
  while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
  }
  // Refuses texts such as "-", "." and "e5", which have no digit in the mantissa.
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    int expDigits = 0;
    while (i < t.size() && IsDigit(t[i])) ++i, ++expDigits;
    // An exponent mark needs digits behind it, so "2e+" is refused.
    if (expDigits == 0) return false;
  }
  // Anything left over, such as the unit in "5mm", makes the text no number.
  if (i != t.size()) return false;
  // from_chars takes no leading "+" and reads the exponent's own sign.
  Extended v = 0;
  const char* first = t.data() + numStart;
  auto [end, ec] = std::from_chars(first, t.data() + t.size(), v, std::chars_format::general);
  // A number that Extended cannot hold comes back with an error code and is refused, not clipped.
  if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v)) return false;
  Value = v;
  return true;
}

// Reads decimal text or hexadecimal in three spellings, "$1F", "0x1F" and "1Fh", all 31. Value is
// set on success alone, and unlike TextToReal the empty text is no number.
bool TextToInt(const std::string& S, Integer& Value) {
  const std::string t = Trim(S);
  std::size_t i = 0;
  bool negative = false;
  // The sign stands before the hexadecimal mark, so "-$10" is -16.
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  std::size_t first = i, last = t.size();
  int base = 10;
  if (i < t.size() && t[i] == '$') {
    base = 16;
    first = i + 1;
  } else if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
    base = 16;
    first = i + 2;
  } else if (last > i && (t[last - 1] == 'h' || t[last - 1] == 'H')) {
    base = 16;
    --last;
  }
  // No digits remain in "", "-", "$", "0x" or "h".
  if (first >= last) return false;
  // Decimal must fit the signed range; hexadecimal is a 32-bit pattern.
  const std::uint64_t limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
  std::uint64_t v = 0;
  for (std::size_t k = first; k < last; ++k) {
    const int d = base == 16 ? HexDigit(t[k]) : (IsDigit(t[k]) ? t[k] - '0' : -1);
    if (d < 0) return false;
    v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    // Tested after each digit, so v stays at most 32 bits wide before the next multiplication and
    // cannot overflow its 64 bits, however long the text.
    if (v > limit) return false;
  }
  std::uint32_t bits = static_cast<std::uint32_t>(v);
  // Negated without a sign, where wrapping is defined: 80000000 hex maps to itself, which is the
  // smallest Integer.
  if (negative) bits = 0u - bits;
  Value = static_cast<Integer>(bits);
  return true;
}

bool RealToInteger(Extended X, Integer& Value) {
  // Written as a negated test so that NaN, which fails each comparison, is refused too. The bounds
  // are exclusive: 2147483647.4 passes and 2147483647.5 does not, so the nearest whole number
  // still fits.
  if (!(X > INT32_MIN - 0.5L && X < INT32_MAX + 0.5L)) return false;
  Value = static_cast<Integer>(Round(X));
  return true;
}

bool TextToRoundedInt(const std::string& S, Integer& Value) {
  // The integer reading comes first because it also knows the hexadecimal forms; a real such as
  // "2.6" is then rounded to 3.
  if (TextToInt(S, Value)) return true;
  // The empty text, a failed evaluation, reads as a real 0 but is none.
  Extended v = 0;
  return !Trim(S).empty() && TextToReal(S, v) && RealToInteger(v, Value);
}

// ---------------------------------------------------------------------------
// TBaseObject

TBaseObject::TBaseObject(TBaseObject* Parent) {
  KL_ASSERT_MAIN_THREAD();
  TBaseObject::SetParent(Parent);
  // Stops at the highest number instead of wrapping round to numbers in use. The throw comes
  // before the map is touched, because the destructor does not run for an object that was never
  // completed.
  if (gLastObjectId == UINT32_MAX) throw EIntOverflow();
  FId = ++gLastObjectId;
  IdMap()[FId] = this;
}

TBaseObject::~TBaseObject() {
  KL_ASSERT_MAIN_THREAD();
  // Another object may have taken this number with SetId; its entry stays.
  auto it = IdMap().find(FId);
  if (it != IdMap().end() && it->second == this) IdMap().erase(it);
}

// Renumbers the object and takes NewId over from an object that may already hold it; that one
// lives on but is no longer found by the number.
void TBaseObject::SetId(Cardinal NewId) {
  KL_ASSERT_MAIN_THREAD();
  if (NewId == FId) return;
  auto it = IdMap().find(FId);
  // Erases the entry only when it is this object's own, for the same reason as in the destructor.
  if (it != IdMap().end() && it->second == this) IdMap().erase(it);
  FId = NewId;
  IdMap()[NewId] = this;
}

void TBaseObject::SetParent(TBaseObject* P) {
  // Cleared first, so that an object set to no parent keeps no handler into the old one. A handler
  // set from outside is lost as well.
  OnChange = nullptr;
  FParent = P;
  // Holds the bare parent pointer, so a child has to be detached before its parent goes; the
  // destructor of TChangingObject does this for its registered dependants.
  if (P) OnChange = [P](TPersistent* Sender) { P->ChildChanged(Sender); };
}

// Updates nest: each BeginUpdate needs its own EndUpdate, and the change is told when the count is
// back at 0.
void TBaseObject::BeginUpdate() {
  KL_ASSERT_MAIN_THREAD();
  if (FUpdateCount == INT32_MAX) throw EIntOverflow();
  ++FUpdateCount;
}

void TBaseObject::EndUpdate() {
  KL_ASSERT_MAIN_THREAD();
  if (FUpdateCount == INT32_MIN) throw EIntOverflow();
  --FUpdateCount;
  // However many changes came in between, they are told once. Setting type, value and expression
  // in TPosRef::SetPosRef thus gives a single notification.
  if (FUpdateCount == 0 && FChangePending) Changed();
}

void TBaseObject::Changed() {
  KL_ASSERT_MAIN_THREAD();
  if (FUpdateCount == 0)
    DoChange();
  else
    FChangePending = true;
}

void TBaseObject::DoChange() {
  if (OnChange) {
    // The handler may replace OnChange while it runs.
    TNotifyEvent handler = OnChange;
    handler(this);
  }
  // Falls only after the handler has returned, so a handler that throws out of EndUpdate leaves
  // the change pending.
  FChangePending = false;
}

// A child's change counts as a change of this object. It climbs from parent to parent and waits at
// each one that has an update open.
void TBaseObject::ChildChanged(TPersistent* /*Sender*/) { Changed(); }

void TBaseObject::DoGetVersionStore(Integer& V) { V = FVersion; }

void TBaseObject::InternalLoad(TStream& /*Stream*/) {}

void TBaseObject::InternalStore(TStream& /*Stream*/) {}

// Reads what Store writes, in the same order: the version, then the content of the class.
void TBaseObject::Load(TStream& Stream) {
  InUpdate(*this, [&] {
    FVersionLoad = Stream.ReadInteger();
    // Data of a newer version is refused before any content is read. FVersionLoad is set by then,
    // so InternalLoad can tell older layouts apart.
    if (FVersion < FVersionLoad) throw Exception("incompatible_file_version");
    InternalLoad(Stream);
  });
}

void TBaseObject::Store(TStream& Stream) {
  FVersionStore = 0;
  DoGetVersionStore(FVersionStore);
  Stream.WriteInteger(FVersionStore);
  InternalStore(Stream);
}

void TBaseObject::Assign(const TPersistent* Source) {
  InUpdate(*this, [&] {
    TPersistent::Assign(Source);
    // Called although the copy may have written fields directly, without notifying; the
    // surrounding update makes one notification of it all.
    Changed();
  });
}

void TBaseObject::AssignTo(TPersistent* Dest) const {
  auto* dest = dynamic_cast<TBaseObject*>(Dest);
  // The destination is going to read what this class writes, so it must be of this class or
  // derived from it.
  if (!dest || !IsOfClassOf(Dest, this)) {
    TPersistent::AssignTo(Dest);  // the assign error
    return;
  }
  // A copy is exactly what writing and reading a file would give. Storing
  // only records the version written.
  TMemoryStream ms;
  const_cast<TBaseObject*>(this)->Store(ms);
  // Back to the start, since the stream stands at its end after writing.
  ms.SetPosition(0);
  dest->Load(ms);
}

// ---------------------------------------------------------------------------
// Dependants of an object

// The dependants registered with an object, in registration order; one may
// stand more than once. A short list is searched. A long one (a group holds
// every element of a panel) keeps the places of each dependant, so that a
// panel of many items is built and freed in linear time.
class TDependantList {
public:
  void Add(TChangingObject* Child) {
    FSlots.push_back(Child);
    ++FCount;
    // The index maps a dependant to its slot number. The 17th entry turns a searched list into an
    // indexed one.
    if (FPlaces)
      FPlaces->emplace(Child, FSlots.size() - 1);
    else if (FSlots.size() > IndexFrom)
      BuildIndex();
  }

  // The first place of Child goes; nothing when Child does not stand here.
  void Remove(TChangingObject* Child) {
    // Without an index the slot is really taken out, so a searched list has no empty slots.
    if (!FPlaces) {
      auto It = std::find(FSlots.begin(), FSlots.end(), Child);
      if (It == FSlots.end()) return;
      FSlots.erase(It);
      --FCount;
      return;
    }
    // The entries of one dependant come in no order of slots, so the lowest slot is looked for;
    // that is its earliest registration.
    auto [Lo, Hi] = FPlaces->equal_range(Child);
    if (Lo == Hi) return;
    auto First = Lo;
    for (auto It = std::next(Lo); It != Hi; ++It)
      if (It->second < First->second) First = It;
    // Emptied, not erased: erasing would shift the slots behind it and make their numbers in the
    // index wrong.
    FSlots[First->second] = nullptr;
    FPlaces->erase(First);
    --FCount;
    // A list freed from its end, as item lists are, leaves no gap behind.
    while (!FSlots.empty() && !FSlots.back()) FSlots.pop_back();
    // With 20 slots, 10 in use is still accepted and 9 is not. Compacting only when more than half
    // is empty spreads its cost over the removals before it.
    if (FSlots.size() > 2 * FCount) Compact();
  }

  // The dependants in order.
  std::vector<TChangingObject*> Snapshot() const {
    std::vector<TChangingObject*> R;
    R.reserve(FCount);
    for (TChangingObject* C : FSlots)
      if (C) R.push_back(C);
    return R;
  }

private:
  static constexpr std::size_t IndexFrom = 16;

  // Expects slots without gaps. Add calls it while the list is still a searched one, and Compact
  // has just closed the gaps.
  void BuildIndex() {
    if (!FPlaces) FPlaces = std::make_unique<std::unordered_multimap<TChangingObject*, std::size_t>>();
    FPlaces->clear();
    FPlaces->reserve(FSlots.size());
    for (std::size_t I = 0; I < FSlots.size(); ++I) FPlaces->emplace(FSlots[I], I);
  }

  // Closes the gaps once they are the greater part; a list that has become
  // short is searched again.
  void Compact() {
    // Slot numbers change here, so the index is either rebuilt or dropped right after.
    std::erase(FSlots, nullptr);
    if (FSlots.size() > IndexFrom)
      BuildIndex();
    else
      FPlaces.reset();
  }

  std::vector<TChangingObject*> FSlots;  // removed places are none while indexed
  std::size_t FCount = 0;                // places in use
  std::unique_ptr<std::unordered_multimap<TChangingObject*, std::size_t>> FPlaces;
};

// ---------------------------------------------------------------------------
// TChangingObject

TChangingObject::TChangingObject(TBaseObject* Parent)
    : TBaseObject(Parent), FUpdates(std::make_unique<TRefList>()) {
  // The base constructor can run only its own SetParent, which sets OnChange; the registration and
  // the evaluator link are added here.
  LinkToParent(Parent);
}

TChangingObject::~TChangingObject() {
  OnEvaluate = nullptr;
  // Leaves the parent's list, so that its EvaluateAll does not reach a freed object. A parent that
  // went first has already set this pointer to null, and the cast then gives null too.
  if (auto* parent = dynamic_cast<TChangingObject*>(TBaseObject::GetParent()))
    parent->RemoveEvaluateAll(this);
  // Dependants that outlive this object must not call back into it.
  if (FEvaluateAllList)
    for (TChangingObject* child : FEvaluateAllList->Snapshot())
      if (child->TBaseObject::GetParent() == this) child->SetParent(nullptr);
  FEvaluateAllList.reset();
  FUpdates.reset();
}

// Registers with the parent and sends evaluation up to it. For a parent that is no TChangingObject
// neither is done, and Evaluate then returns its text unchanged.
void TChangingObject::LinkToParent(TBaseObject* P) {
  if (auto* parent = dynamic_cast<TChangingObject*>(P)) {
    parent->AddEvaluateAll(this);
    OnEvaluate = [parent](const std::string& Text) { return parent->DoEvaluate(Text); };
  }
}

void TChangingObject::DoChange() {
  // The parent chain hears of the change first, the observers after it.
  TBaseObject::DoChange();
  // Observers may free themselves or others while they are told: each node
  // is told only while it is still in the list.
  std::vector<TRefNode*> nodes;
  for (TRefNode* n = FUpdates->Head(); n; n = n->Next()) nodes.push_back(n);
  for (TRefNode* n : nodes) {
    bool linked = false;
    // Compares addresses only, since n may already be freed; it is not used until it has been
    // found in the list again.
    for (TRefNode* m = FUpdates->Head(); m && !linked; m = m->Next()) linked = m == n;
    if (!linked) continue;
    if (auto* observer = dynamic_cast<TUpdateObj*>(n)) observer->Update(this);
  }
}

void TChangingObject::SetParent(TBaseObject* P) {
  // The old parent is left while GetParent still names it. OnEvaluate is cleared separately
  // because the new parent may not set another.
  if (auto* old = dynamic_cast<TChangingObject*>(TBaseObject::GetParent())) {
    old->RemoveEvaluateAll(this);
    OnEvaluate = nullptr;
  }
  TBaseObject::SetParent(P);
  LinkToParent(P);
}

// Does nothing and raises no error. TExpVektor and TAttach end here when given an object of
// another class, while TExpBase throws.
void TChangingObject::SwapWith(TChangingObject* /*Other*/) {}

void TChangingObject::WriteIni(TCustomIniFile& /*Ini*/, const std::string& /*Section*/,
                               const std::string& /*Prefix*/) {}

void TChangingObject::ReadIni(TCustomIniFile& /*Ini*/, const std::string& /*Section*/,
                              const std::string& /*Prefix*/) {}

void TChangingObject::AddUpdate(TUpdateObj* Observer) {
  if (!Observer) return;
  FUpdates->Append(Observer);
  // Told at once, so the observer starts from the present state and need not wait for the next
  // change.
  Observer->Update(this);
}

void TChangingObject::ClearUpdates() { FUpdates->Clear(); }

void TChangingObject::AddEvaluateAll(TChangingObject* Child) {
  if (!Child) return;
  // Made with the first dependant, so an object without any carries just an empty pointer.
  if (!FEvaluateAllList) FEvaluateAllList = std::make_unique<TDependantList>();
  FEvaluateAllList->Add(Child);
}

void TChangingObject::RemoveEvaluateAll(TChangingObject* Child) {
  if (FEvaluateAllList && Child) FEvaluateAllList->Remove(Child);
}

// Passes the call down the tree. The value classes override it to turn their own formula into a
// value as well.
void TChangingObject::EvaluateAll() {
  if (!FEvaluateAllList) return;
  // A dependant may leave the list while it evaluates.
  for (TChangingObject* child : FEvaluateAllList->Snapshot()) child->EvaluateAll();
}

// Without an evaluator a text is its own result: "12" stays a number, and a name such as "DX"
// stays a name that the number parsers refuse.
std::string TChangingObject::Evaluate(const std::string& Text) {
  if (OnEvaluate) return OnEvaluate(Text);
  return Text;
}

// Climbs to the topmost object, where the lower bound is 0 for each axis. A parent that is no
// TChangingObject raises the cast error.
Extended TChangingObject::GetMin(Integer Axis) {
  if (TBaseObject* p = GetParent()) {
    auto* parent = dynamic_cast<TChangingObject*>(p);
    if (!parent) throw EInvalidCast();
    return parent->GetMin(Axis);
  }
  return 0;
}

// Climbs like GetMin; the topmost object then looks for the panel size, first from the evaluator
// and then from the hook.
Extended TChangingObject::GetMax(Integer Axis) {
  if (TBaseObject* p = GetParent()) {
    auto* parent = dynamic_cast<TChangingObject*>(p);
    if (!parent) throw EInvalidCast();
    return parent->GetMax(Axis);
  }
  const char* name = Axis == 1 ? "DX" : Axis == 2 ? "DY" : Axis == 3 ? "DZ" : "";
  Extended v = 0;
  // With no evaluator the name comes back as "DX", which is no number, so the hook is asked.
  if (TextToReal(Evaluate(name), v)) return v;
  if (PanelSizeHook) return PanelSizeHook(Axis);
  return 0;
}

// Links the handlers alone: the child gets no parent and is not registered, so EvaluateAll here
// does not reach it. Both handlers hold this object, which must therefore outlive them.
void TChangingObject::SetChild(TChangingObject* Child) {
  if (!Child) return;
  Child->OnChange = [this](TPersistent* Sender) { ChildChanged(Sender); };
  Child->OnEvaluate = [this](const std::string& Text) { return DoEvaluate(Text); };
}

// ---------------------------------------------------------------------------
// Observers

TUpdateObj::~TUpdateObj() { TUpdateObj::DoDestroy(); }

void TUpdateObj::DoDestroy() {
  // When called from the destructor, the derived parts of the object are already gone; the handler
  // may use it as a TUpdateObj at most.
  if (OnDestroy) OnDestroy(this);
}

void TUpdateObj::Update(TPersistent* Sender) {
  if (OnUpdate) OnUpdate(Sender);
}

// Stands in the unit's list for its whole life; LengUnitChanged walks such a list.
TUnitUpdateObj::TUnitUpdateObj() { MainLengUnit().Add(this); }

TUnitUpdateObj::~TUnitUpdateObj() { MainLengUnit().Remove(this); }

void LengUnitChanged(TLengUnit* Unit) {
  if (!Unit) return;
  // An observer may leave the list while it is told.
  std::vector<TPersistent*> items;
  for (Integer i = 0; i < Unit->Count(); ++i) items.push_back(Unit->Items(i));
  for (TPersistent* item : items) {
    // Looked up again by address before the cast touches it, as an observer told earlier may have
    // removed this one.
    if (Unit->IndexOf(item) < 0) continue;
    if (auto* observer = dynamic_cast<TUpdateObj*>(item)) observer->Update(Unit);
  }
}

// ---------------------------------------------------------------------------
// TExpBase

void TExpBase::SetExpression(const std::string& T) {
  InUpdate(*this, [&] {
    std::string t = T;
    // A derived class may take a plain number as its value here and empty the text: for TExpDouble
    // "12.5" becomes the value, while "DX/2" stays a formula. The emptied text then clears any
    // former formula below.
    CanSetValue(t);
    // A text the evaluator cannot compute leaves no expression behind.
    if (!t.empty() && Evaluate(t).empty()) t.clear();
    // An unchanged formula is not notified again; a number taken by CanSetValue has already called
    // Changed itself.
    if (t != FExpression) {
      FExpression = t;
      FHasExpression = !t.empty();
      Changed();
    }
  });
}

std::string TExpBase::Value() { return FHasExpression ? Evaluate(FExpression) : FExpression; }

void TExpBase::CanSetValue(std::string& /*T*/) {}

// Keeps the flag in step with the text but neither tests the formula nor calls Changed. A formula
// read from a stream thus stays even when it cannot be computed at that moment.
void TExpBase::SetExpressionDirect(const std::string& T) {
  FExpression = T;
  FHasExpression = !T.empty();
}

void TExpBase::EvaluateAll() {
  // The dependants come first, the own formula after them.
  TChangingObject::EvaluateAll();
  // The result takes the place of the formula for a moment. With DX at 600, "DX/2" becomes "300";
  // the EvaluateAll of the derived class then reads 300 through Value, and its SetValue drops the
  // expression.
  if (FHasExpression) SetExpressionDirect(Evaluate(FExpression));
}

void TExpBase::SwapExpressions(TExpBase* Other) {
  InUpdate(*this, *Other, [&] {
    // Copied first, because the next line overwrites it.
    const std::string mine = FExpression;
    SetExpression(Other->FExpression);
    Other->SetExpression(mine);
  });
}

// Swaps formulas alone. The derived classes come here when the other object holds another kind of
// value, such as a real against an integer.
void TExpBase::SwapWith(TChangingObject* Other) {
  auto* other = dynamic_cast<TExpBase*>(Other);
  if (!other) throw Exception("invalid class");
  SwapExpressions(other);
}

void TExpBase::WriteIni(TCustomIniFile& Ini, const std::string& Section, const std::string& Prefix) {
  Ini.WriteString(Section, Prefix + "Exp", FExpression);
}

void TExpBase::ReadIni(TCustomIniFile& Ini, const std::string& Section, const std::string& Prefix) {
  // The current formula is the default for a missing key. As it goes through SetExpression, a
  // formula that cannot be computed is dropped here, unlike one from a stream.
  SetExpression(Ini.ReadString(Section, Prefix + "Exp", FExpression));
}

void TExpBase::LoadValue(TStream& /*Stream*/) {}

void TExpBase::StoreValue(TStream& /*Stream*/) {}

void TExpBase::InternalLoad(TStream& Stream) {
  TChangingObject::InternalLoad(Stream);
  // The value stands before the formula, as InternalStore writes them.
  LoadValue(Stream);
  // Files hold the point and comma form; in memory the formula uses the user's separators.
  SetExpressionDirect(MakeInternationalString(StreamReadString(Stream)));
}

void TExpBase::InternalStore(TStream& Stream) {
  TChangingObject::InternalStore(Stream);
  StoreValue(Stream);
  StreamWriteString(Stream, MakeNativeString(FExpression));
}

// Writes the fields directly, without evaluating or notifying; Assign calls Changed for the whole
// copy.
void TExpBase::CopyExpressionTo(TExpBase* Dest) const {
  Dest->FExpression = FExpression;
  Dest->FHasExpression = FHasExpression;
}

void TExpBase::AssignTo(TPersistent* Dest) const {
  if (auto* d = dynamic_cast<TExpBase*>(Dest))
    CopyExpressionTo(d);
  else
    TChangingObject::AssignTo(Dest);
}

// ---------------------------------------------------------------------------
// TExpString

std::string TExpString::Value() {
  // FValue keeps the last result, so it is still there once the formula has been removed.
  if (FHasExpression) FValue = Evaluate(FExpression);
  return FValue;
}

void TExpString::SetValue(const std::string& X) {
  InUpdate(*this, [&] {
    // With a formula present the change is told even for an equal value, since the formula goes.
    // The numeric classes and TExpBoolean follow the same pattern.
    if (FHasExpression || X != FValue) {
      FValue = X;
      Changed();
    }
    // Clears the formula. A second Changed from here falls into the same update and is not told
    // separately.
    SetExpression(std::string());
  });
}

void TExpString::EvaluateAll() {
  TExpBase::EvaluateAll();
  SetValue(Value());
}

void TExpString::SwapWith(TChangingObject* Other) {
  auto* other = dynamic_cast<TExpString*>(Other);
  if (!other) return TExpBase::SwapWith(Other);
  InUpdate(*this, *other, [&] {
    // Value and formula of this object are both saved before the first setter overwrites them.
    const std::string value = Value(), expression = FExpression;
    SetValue(other->Value());
    // Has to follow SetValue, which would clear it. A formula that cannot be computed in its new
    // place is dropped, and the value set before it then remains. The other SwapWith methods rely
    // on the same order.
    SetExpression(other->FExpression);
    other->SetValue(value);
    other->SetExpression(expression);
  });
}

void TExpString::WriteIni(TCustomIniFile& Ini, const std::string& Section, const std::string& Prefix) {
  TExpBase::WriteIni(Ini, Section, Prefix);
  Ini.WriteString(Section, Prefix + "Val", Value());
}

void TExpString::ReadIni(TCustomIniFile& Ini, const std::string& Section, const std::string& Prefix) {
  SetValue(Ini.ReadString(Section, Prefix, Value()));
  // Read after the bare prefix, so the "Val" key wins when both exist; each read has the current
  // value as its default.
  SetValue(Ini.ReadString(Section, Prefix + "Val", Value()));
  // Comes last because SetValue above clears the expression.
  TExpBase::ReadIni(Ini, Section, Prefix);
}

// Does not go through TExpBase: the stream holds one text, the computed value, and no formula. A
// formula held before is dropped.
void TExpString::InternalLoad(TStream& Stream) {
  TChangingObject::InternalLoad(Stream);
  FValue = MakeInternationalString(StreamReadString(Stream));
  SetExpressionDirect(std::string());
}

void TExpString::InternalStore(TStream& Stream) {
  TChangingObject::InternalStore(Stream);
  StreamWriteString(Stream, MakeNativeString(Value()));
}

// Overridden because a copy through the stream would lose the formula; the fields are copied
// directly and keep both.
void TExpString::AssignTo(TPersistent* Dest) const {
  if (auto* d = dynamic_cast<TExpString*>(Dest)) {
    d->FValue = FValue;
    CopyExpressionTo(d);
  } else {
    TChangingObject::AssignTo(Dest);
  }
}

// ---------------------------------------------------------------------------
// TExpExtended

Extended TExpExtended::Value() {
  Extended v = 0;
  // A result that is no number leaves the last value standing.
  if (FHasExpression && TextToReal(Evaluate(FExpression), v)) FValue = v;
  return FValue;
}

void TExpExtended::SetValue(Extended X) {
  InUpdate(*this, [&] {
    if (FHasExpression || X != FValue) {
      FValue = X;
      Changed();
    }
    SetExpression(std::string());
  });
}

// Takes a plain number as the value and empties T, which tells SetExpression that no formula is
// left. Changed falls into the update that SetExpression has open.
void TExpExtended::CanSetValue(std::string& T) {
  Extended v = 0;
  if (!T.empty() && TextToReal(T, v)) {
    FValue = v;
    T.clear();
    Changed();
  }
}

void TExpExtended::EvaluateAll() {
  TExpBase::EvaluateAll();
  SetValue(Value());
}

void TExpExtended::SwapWith(TChangingObject* Other) {
  auto* other = dynamic_cast<TExpExtended*>(Other);
  if (!other) return TExpBase::SwapWith(Other);
  InUpdate(*this, *other, [&] {
    const Extended value = Value();
    const std::string expression = FExpression;
    SetValue(other->Value());
    SetExpression(other->FExpression);
    other->SetValue(value);
    other->SetExpression(expression);
  });
}

void TExpExtended::WriteIni(TCustomIniFile& Ini, const std::string& Section, const std::string& Prefix) {
  TExpBase::WriteIni(Ini, Section, Prefix);
  Ini.WriteFloat(Section, Prefix + "Val", Value());
}

void TExpExtended::ReadIni(TCustomIniFile& Ini, const std::string& Section, const std::string& Prefix) {
  SetValue(Ini.ReadFloat(Section, Prefix, Value()));
  SetValue(Ini.ReadFloat(Section, Prefix + "Val", Value()));
  TExpBase::ReadIni(Ini, Section, Prefix);
}

// Sets the field directly; SetValue would clear the expression and notify.
void TExpExtended::LoadValue(TStream& Stream) { FValue = Stream.ReadExtended(); }

void TExpExtended::StoreValue(TStream& Stream) { Stream.WriteExtended(FValue); }

void TExpExtended::AssignTo(TPersistent* Dest) const {
  if (auto* d = dynamic_cast<TExpExtended*>(Dest)) {
    d->FValue = FValue;
    CopyExpressionTo(d);
  } else {
    TChangingObject::AssignTo(Dest);
  }
}

// ---------------------------------------------------------------------------
// TExpDouble

Double TExpDouble::Value() {
  Double v = 0;
  // While FHeld is set the formula is not computed and the stored value stands.
  if (FHasExpression && !FHeld && TextToDouble(Evaluate(FExpression), v)) FValue = v;
  return FValue;
}

std::string TExpDouble::Evaluate(const std::string& Text) {
  // The held value also answers for the formula text itself, so EvaluateAll and the test in
  // SetExpression see the same number as Value. Other texts are computed as usual.
  if (FHeld && FHasExpression && Text == FExpression) return FloatToStr(FValue);
  return EvaluateFormula(Text);
}

std::string TExpDouble::EvaluateFormula(const std::string& Text) {
  std::string R = TExpBase::Evaluate(Text);
  Extended v = 0;
  // A result too large for a Double is turned into the empty text, the sign of a failed
  // evaluation, so SetExpression does not accept such a formula.
  if (TextToReal(R, v) && !FitsDouble(v)) R.clear();
  return R;
}

void TExpDouble::SetValue(Double X) {
  InUpdate(*this, [&] {
    if (FHasExpression || X != FValue) {
      FValue = X;
      Changed();
    }
    SetExpression(std::string());
  });
}

void TExpDouble::CanSetValue(std::string& T) {
  Double v = 0;
  if (!T.empty() && TextToDouble(T, v)) {
    FValue = v;
    T.clear();
    Changed();
  }
}

void TExpDouble::EvaluateAll() {
  TExpBase::EvaluateAll();
  SetValue(Value());
}

void TExpDouble::SwapWith(TChangingObject* Other) {
  auto* other = dynamic_cast<TExpDouble*>(Other);
  if (!other) return TExpBase::SwapWith(Other);
  InUpdate(*this, *other, [&] {
    const Double value = Value();
    const std::string expression = FExpression;
    SetValue(other->Value());
    SetExpression(other->FExpression);
    other->SetValue(value);
    other->SetExpression(expression);
  });
}

void TExpDouble::WriteIni(TCustomIniFile& Ini, const std::string& Section, const std::string& Prefix) {
  TExpBase::WriteIni(Ini, Section, Prefix);
  Ini.WriteFloat(Section, Prefix + "Val", Value());
}

void TExpDouble::ReadIni(TCustomIniFile& Ini, const std::string& Section, const std::string& Prefix) {
  SetValue(Ini.ReadDouble(Section, Prefix, Value()));
  SetValue(Ini.ReadDouble(Section, Prefix + "Val", Value()));
  TExpBase::ReadIni(Ini, Section, Prefix);
}

void TExpDouble::LoadValue(TStream& Stream) { FValue = Stream.ReadDouble(); }

void TExpDouble::StoreValue(TStream& Stream) { Stream.WriteDouble(FValue); }

void TExpDouble::AssignTo(TPersistent* Dest) const {
  if (auto* d = dynamic_cast<TExpDouble*>(Dest)) {
    d->FValue = FValue;
    CopyExpressionTo(d);
  } else {
    TChangingObject::AssignTo(Dest);
  }
}

// ---------------------------------------------------------------------------
// TExpInteger, TExpFeed

Integer TExpInteger::Value() {
  Integer v = 0;
  // Rounds a real result, so "7.6" gives 8. Unlike in the real types, an empty result keeps the
  // last value instead of reading as 0.
  if (FHasExpression && TextToRoundedInt(Evaluate(FExpression), v)) FValue = v;
  return FValue;
}

void TExpInteger::SetValue(Integer X) {
  InUpdate(*this, [&] {
    if (FHasExpression || X != FValue) {
      FValue = X;
      Changed();
    }
    SetExpression(std::string());
  });
}

std::string TExpInteger::Evaluate(const std::string& Text) {
  std::string R = TExpBase::Evaluate(Text);
  Integer i = 0;
  Extended v = 0;
  // Empties a real result that no Integer can hold, such as "3e9". Text that is no number at all
  // passes through unchanged.
  if (!TextToInt(R, i) && TextToReal(R, v) && !RealToInteger(v, i)) R.clear();
  return R;
}

void TExpInteger::CanSetValue(std::string& T) {
  Integer v = 0;
  // Takes whole numbers only. "2.6" stays behind as an expression, and Value rounds it to 3 each
  // time.
  if (!T.empty() && TextToInt(T, v)) {
    FValue = v;
    T.clear();
    Changed();
  }
}

void TExpInteger::EvaluateAll() {
  TExpBase::EvaluateAll();
  SetValue(Value());
}

void TExpInteger::SwapWith(TChangingObject* Other) {
  auto* other = dynamic_cast<TExpInteger*>(Other);
  if (!other) return TExpBase::SwapWith(Other);
  InUpdate(*this, *other, [&] {
    const Integer value = Value();
    const std::string expression = FExpression;
    SetValue(other->Value());
    SetExpression(other->FExpression);
    other->SetValue(value);
    other->SetExpression(expression);
  });
}

void TExpInteger::WriteIni(TCustomIniFile& Ini, const std::string& Section, const std::string& Prefix) {
  TExpBase::WriteIni(Ini, Section, Prefix);
  Ini.WriteInteger(Section, Prefix + "Val", Value());
}

void TExpInteger::ReadIni(TCustomIniFile& Ini, const std::string& Section, const std::string& Prefix) {
  SetValue(Ini.ReadInteger(Section, Prefix, Value()));
  SetValue(Ini.ReadInteger(Section, Prefix + "Val", Value()));
  TExpBase::ReadIni(Ini, Section, Prefix);
}

void TExpInteger::LoadValue(TStream& Stream) { FValue = Stream.ReadInteger(); }

void TExpInteger::StoreValue(TStream& Stream) { Stream.WriteInteger(FValue); }

void TExpInteger::AssignTo(TPersistent* Dest) const {
  if (auto* d = dynamic_cast<TExpInteger*>(Dest)) {
    d->FValue = FValue;
    CopyExpressionTo(d);
  } else {
    TChangingObject::AssignTo(Dest);
  }
}

// The tens digit: 30 gives 3, and 100 gives 0.
Integer TExpFeed::OldValue() { return (Value() / 10) % 10; }

// Undoes OldValue for 0 to 9: 3 becomes 30, and 0 becomes 100, whose tens digit is 0 again.
void TExpFeed::SetOldValue(Integer N) {
  // Wraps in 32 bits for a stored tenth far out of range, as stored
  // documents were written.
  SetValue(N == 0 ? 100 : static_cast<Integer>(static_cast<std::uint32_t>(N) * 10u));
}

void TExpFeed::ReadIni(TCustomIniFile& Ini, const std::string& Section, const std::string& Prefix) {
  TExpInteger::ReadIni(Ini, Section, Prefix);
  // A plain value below 10 is taken as the old digit, so 7 becomes 70. A formula is left alone,
  // whatever it yields.
  if (!FHasExpression && Value() < 10) SetOldValue(Value());
}

void TExpFeed::LoadValue(TStream& Stream) {
  const Integer v = Stream.ReadInteger();
  // SetOldValue clears the expression, which does no harm here: InternalLoad reads the expression
  // after the value.
  if (v < 10)
    SetOldValue(v);
  else
    FValue = v;
}

// ---------------------------------------------------------------------------
// TExpBoolean

bool TExpBoolean::Value() {
  Integer v = 0;
  // Any whole number but 0 is true. A result such as "0.5" is no whole number and leaves the last
  // value.
  if (FHasExpression && TextToInt(Evaluate(FExpression), v)) FValue = v != 0;
  return FValue;
}

void TExpBoolean::SetValue(bool X) {
  InUpdate(*this, [&] {
    if (FHasExpression || X != FValue) {
      FValue = X;
      Changed();
    }
    SetExpression(std::string());
  });
}

void TExpBoolean::CanSetValue(std::string& T) {
  Integer v = 0;
  if (!T.empty() && TextToInt(T, v)) {
    FValue = v != 0;
    T.clear();
    Changed();
  }
}

void TExpBoolean::EvaluateAll() {
  TExpBase::EvaluateAll();
  SetValue(Value());
}

void TExpBoolean::SwapWith(TChangingObject* Other) {
  auto* other = dynamic_cast<TExpBoolean*>(Other);
  if (!other) return TExpBase::SwapWith(Other);
  InUpdate(*this, *other, [&] {
    const bool value = Value();
    const std::string expression = FExpression;
    SetValue(other->Value());
    SetExpression(other->FExpression);
    other->SetValue(value);
    other->SetExpression(expression);
  });
}

void TExpBoolean::WriteIni(TCustomIniFile& Ini, const std::string& Section, const std::string& Prefix) {
  TExpBase::WriteIni(Ini, Section, Prefix);
  Ini.WriteBool(Section, Prefix + "Val", Value());
}

void TExpBoolean::ReadIni(TCustomIniFile& Ini, const std::string& Section, const std::string& Prefix) {
  SetValue(Ini.ReadBool(Section, Prefix, Value()));
  SetValue(Ini.ReadBool(Section, Prefix + "Val", Value()));
  TExpBase::ReadIni(Ini, Section, Prefix);
}

// Takes one byte from the stream, and any value but 0 is true; StoreValue writes 0 or 1.
void TExpBoolean::LoadValue(TStream& Stream) { FValue = Stream.ReadByte() != 0; }

void TExpBoolean::StoreValue(TStream& Stream) { Stream.WriteByte(FValue ? 1 : 0); }

void TExpBoolean::AssignTo(TPersistent* Dest) const {
  if (auto* d = dynamic_cast<TExpBoolean*>(Dest)) {
    d->FValue = FValue;
    CopyExpressionTo(d);
  } else {
    TChangingObject::AssignTo(Dest);
  }
}

// ---------------------------------------------------------------------------
// TPosRef

TPosRef::TPosRef(TBaseObject* Parent, Integer RefType, Double Value, const std::string& Expression)
    : TExpDouble(Parent) {
  SetRefType(RefType);
  SetValue(Value);
  // Set last, as SetValue clears the expression. An empty text, or a formula that cannot be
  // computed, leaves Value in force.
  SetExpression(Expression);
}

void TPosRef::SetRefType(Integer T) {
  if (T == FRefType) return;
  FRefType = T;
  Changed();
}

void TPosRef::SetPosRef(Integer RefType, Double Value, const std::string& Expression) {
  InUpdate(*this, [&] {
    SetRefType(RefType);
    SetValue(Value);
    SetExpression(Expression);
  });
}

// Carries the computed offset, so a formula does not survive the way through Old and SetOld.
TPosRefOld TPosRef::Old() {
  TPosRefOld r;
  r.RefType = FRefType;
  r.Offset = Value();
  return r;
}

void TPosRef::SetOld(const TPosRefOld& Rec) { SetPosRef(Rec.RefType, Rec.Offset, std::string()); }

// Turns the offset into a position between the bounds. With 0 and 600 and an offset of 100, type 1
// counts from the middle and gives 400, type 2 counts back from Max and gives 500, and any other
// type counts from Min and gives 100.
Extended TPosRef::GetRefPos(Extended Min, Extended Max) {
  const Extended v = Value();
  switch (FRefType) {
    case 1:
      return v + (Min + Max) * 0.5L;
    case 2:
      return Max - v;
    default:
      return Min + v;
  }
}

// Changes the reference but not the place: the offset is worked out anew. Between 0 and 600,
// offset 100 of type 0 becomes offset 500 of type 2, again position 100. A formula is replaced by
// the number.
void TPosRef::ChangeRefType(Integer NewType, Extended Min, Extended Max) {
  if (NewType == FRefType) return;
  // Taken while the old type is still set, since GetRefPos depends on it.
  const Extended p = GetRefPos(Min, Max);
  InUpdate(*this, [&] {
    Extended v;
    if (NewType == 1)
      v = p - (Min + Max) * 0.5L;
    else if (NewType == 2)
      v = Max - p;
    else
      v = p - Min;
    SetValue(static_cast<Double>(v));
    SetRefType(NewType);
  });
}

void TPosRef::SetRel(Double X) {
  // The position's own axis gives the bounds; an unnumbered position uses
  // axis 1.
  const Integer axis = FAxis >= 1 && FAxis <= 3 ? FAxis : 1;
  // Saved because SetPosRef goes through type 0. With bounds 0 and 600, type 2 and X 450, the
  // offset is first 450 from Min and then 150 from Max.
  const Integer t = FRefType;
  SetPosRef(0, static_cast<Double>(X - GetMin(axis)), std::string());
  ChangeRefType(t, GetMin(axis), GetMax(axis));
}

void TPosRef::SwapWith(TChangingObject* Other) {
  auto* other = dynamic_cast<TPosRef*>(Other);
  if (!other) return TExpDouble::SwapWith(Other);
  InUpdate(*this, *other, [&] {
    // Swaps value and formula; the reference types follow in the same update, so no listener sees
    // an offset with the wrong reference.
    TExpDouble::SwapWith(other);
    const Integer t = FRefType;
    SetRefType(other->FRefType);
    other->SetRefType(t);
  });
}

void TPosRef::WriteIni(TCustomIniFile& Ini, const std::string& Section, const std::string& Prefix) {
  TExpDouble::WriteIni(Ini, Section, Prefix);
  Ini.WriteInteger(Section, Prefix + "Ref", FRefType);
}

void TPosRef::ReadIni(TCustomIniFile& Ini, const std::string& Section, const std::string& Prefix) {
  TExpDouble::ReadIni(Ini, Section, Prefix);
  SetRefType(Ini.ReadInteger(Section, Prefix + "Ref", FRefType));
}

void TPosRef::InternalLoad(TStream& Stream) {
  TExpDouble::InternalLoad(Stream);
  // Stands behind the value and formula, as InternalStore writes it, and is set without a
  // notification.
  FRefType = Stream.ReadInteger();
}

void TPosRef::InternalStore(TStream& Stream) {
  TExpDouble::InternalStore(Stream);
  Stream.WriteInteger(FRefType);
}

void TPosRef::AssignTo(TPersistent* Dest) const {
  TExpDouble::AssignTo(Dest);
  // A destination that is a plain TExpDouble gets the value and formula without the reference
  // type.
  if (auto* d = dynamic_cast<TPosRef*>(Dest)) d->FRefType = FRefType;
}

// ---------------------------------------------------------------------------
// TPointRef

TPointRef::TPointRef(TBaseObject* Parent) : TChangingObject(Parent) {
  // Each position has this point as its parent, so it takes its bounds and evaluator from here and
  // reports its changes here.
  for (auto& p : FPos) p = std::make_unique<TPosRef>(this);
  InitAxis();
}

TPointRef::~TPointRef() = default;

TPointRef* TPointRef::InitAxis() {
  // Axis numbers run from 1 to 3; TPosRef::SetRel chooses its bounds by them.
  for (int i = 0; i < 3; ++i) FPos[i]->SetAxis(i + 1);
  return this;
}

TPosRef* TPointRef::Pos(Integer I) const {
  // The one place where the axis number is checked and turned into an index from 0.
  if (I < 1 || I > 3) throw ERangeError("Index out of range");
  return FPos[I - 1].get();
}

void TPointRef::SetPos(Integer I, const TPosRef* PosRef) { Pos(I)->Assign(PosRef); }

// The absolute point: each offset is resolved against the bounds of its own axis, which come from
// the parent chain.
TVektor TPointRef::Ref() {
  TVektor v;
  v.x = Pos(1)->GetRefPos(GetMin(1), GetMax(1));
  v.y = Pos(2)->GetRefPos(GetMin(2), GetMax(2));
  v.z = Pos(3)->GetRefPos(GetMin(3), GetMax(3));
  return v;
}

// Places the point absolutely. All three positions end with type 0 and lose their formulas.
void TPointRef::SetRef(const TVektor& V) {
  for (int i = 1; i <= 3; ++i)
    Pos(i)->SetPosRef(0, static_cast<Double>(Component(V, i) - GetMin(i)), std::string());
}

void TPointRef::SetRelPos(const TVektor& V) {
  // Read before SetRef sets the types to 0; ChangeRefAll then brings them back without moving the
  // point.
  const Integer tx = Pos(1)->RefType(), ty = Pos(2)->RefType(), tz = Pos(3)->RefType();
  SetRef(V);
  ChangeRefAll(tx, ty, tz);
}

void TPointRef::ChangeRefAll(Integer TypeX, Integer TypeY, Integer TypeZ) {
  const Integer types[3] = {TypeX, TypeY, TypeZ};
  for (int i = 1; i <= 3; ++i) Pos(i)->ChangeRefType(types[i - 1], GetMin(i), GetMax(i));
}

namespace {
// The Y reference type is stored mirrored (2 - type); a damaged record may
// hold any number, so the mirror wraps instead of overflowing.
Integer MirroredRefType(Integer T) { return static_cast<Integer>(2 - static_cast<std::int64_t>(T)); }
}  // namespace

TPointRefOld TPointRef::Old() {
  TPointRefOld r;
  r.X = Pos(1)->Old();
  r.Y = Pos(2)->Old();
  // Changes the record only, not the position: 0 and 2 change places and 1 stays.
  r.Y.RefType = MirroredRefType(r.Y.RefType);
  r.Z = Pos(3)->Old();
  return r;
}

void TPointRef::SetOld(const TPointRefOld& Rec) {
  Pos(1)->SetOld(Rec.X);
  Pos(2)->SetOld(Rec.Y);
  Pos(3)->SetOld(Rec.Z);
  // Mirroring twice gives the first number again, so a type written by Old comes back unchanged.
  // It must follow SetOld, which has put the stored type in place.
  Pos(2)->SetRefType(MirroredRefType(Pos(2)->RefType()));
}

void TPointRef::WriteIni(TCustomIniFile& Ini, const std::string& Section, const std::string& Prefix) {
  Pos(1)->WriteIni(Ini, Section, Prefix + "X");
  Pos(2)->WriteIni(Ini, Section, Prefix + "Y");
  Pos(3)->WriteIni(Ini, Section, Prefix + "Z");
}

void TPointRef::ReadIni(TCustomIniFile& Ini, const std::string& Section, const std::string& Prefix) {
  Pos(1)->ReadIni(Ini, Section, Prefix + "X");
  Pos(2)->ReadIni(Ini, Section, Prefix + "Y");
  Pos(3)->ReadIni(Ini, Section, Prefix + "Z");
}

void TPointRef::InternalLoad(TStream& Stream) {
  TChangingObject::InternalLoad(Stream);
  // Load, not InternalLoad: each position carries its own version number in the stream.
  for (auto& p : FPos) p->Load(Stream);
}

void TPointRef::InternalStore(TStream& Stream) {
  TChangingObject::InternalStore(Stream);
  for (auto& p : FPos) p->Store(Stream);
}

void TPointRef::AssignTo(TPersistent* Dest) const {
  if (auto* d = dynamic_cast<TPointRef*>(Dest)) {
    for (int i = 1; i <= 3; ++i) d->Pos(i)->Assign(Pos(i));
  } else {
    TChangingObject::AssignTo(Dest);
  }
}

// ---------------------------------------------------------------------------
// TExpVektor

TExpVektor::TExpVektor(TBaseObject* Parent)
    : TChangingObject(Parent),
      FX(std::make_unique<TExpDouble>(this)),
      FY(std::make_unique<TExpDouble>(this)),
      FZ(std::make_unique<TExpDouble>(this)) {}

TExpVektor::~TExpVektor() = default;

TVektor TExpVektor::Vektor() {
  TVektor v;
  v.x = FX->Value();
  v.y = FY->Value();
  v.z = FZ->Value();
  return v;
}

void TExpVektor::SetVektor(const TVektor& V) {
  // Each of the three setters would notify this object through ChildChanged; the update makes one
  // notification of them.
  InUpdate(*this, [&] {
    FX->SetValue(static_cast<Double>(V.x));
    FY->SetValue(static_cast<Double>(V.y));
    FZ->SetValue(static_cast<Double>(V.z));
  });
}

void TExpVektor::SwapWith(TChangingObject* Other) {
  auto* other = dynamic_cast<TExpVektor*>(Other);
  if (!other) return TChangingObject::SwapWith(Other);
  InUpdate(*this, *other, [&] {
    // Component against component, so each formula moves along with its value.
    FX->SwapWith(other->FX.get());
    FY->SwapWith(other->FY.get());
    FZ->SwapWith(other->FZ.get());
  });
}

void TExpVektor::WriteIni(TCustomIniFile& Ini, const std::string& Section, const std::string& Prefix) {
  // The letter goes between the prefix and the key: prefix "P" gives "PXExp" and "PXVal".
  FX->WriteIni(Ini, Section, Prefix + "X");
  FY->WriteIni(Ini, Section, Prefix + "Y");
  FZ->WriteIni(Ini, Section, Prefix + "Z");
}

void TExpVektor::ReadIni(TCustomIniFile& Ini, const std::string& Section, const std::string& Prefix) {
  FX->ReadIni(Ini, Section, Prefix + "X");
  FY->ReadIni(Ini, Section, Prefix + "Y");
  FZ->ReadIni(Ini, Section, Prefix + "Z");
}

void TExpVektor::InternalLoad(TStream& Stream) {
  TChangingObject::InternalLoad(Stream);
  // The order X, Y, Z is the file format and must match InternalStore.
  FX->Load(Stream);
  FY->Load(Stream);
  FZ->Load(Stream);
}

void TExpVektor::InternalStore(TStream& Stream) {
  TChangingObject::InternalStore(Stream);
  FX->Store(Stream);
  FY->Store(Stream);
  FZ->Store(Stream);
}

void TExpVektor::AssignTo(TPersistent* Dest) const {
  if (auto* d = dynamic_cast<TExpVektor*>(Dest)) {
    // Assign works on the existing component objects, so their links to the destination's parent
    // and evaluator stay.
    d->FX->Assign(FX.get());
    d->FY->Assign(FY.get());
    d->FZ->Assign(FZ.get());
  } else {
    TChangingObject::AssignTo(Dest);
  }
}

// ---------------------------------------------------------------------------
// TAttach

TAttach::TAttach(TBaseObject* Parent)
    : TChangingObject(Parent),
      FTyp(std::make_unique<TExpInteger>(this)),
      FDistance(std::make_unique<TExpDouble>(this)),
      FFlying(std::make_unique<TExpBoolean>(this)) {}

TAttach::~TAttach() = default;

void TAttach::SwapWith(TChangingObject* Other) {
  auto* other = dynamic_cast<TAttach*>(Other);
  if (!other) return TChangingObject::SwapWith(Other);
  // The three parts change inside one update on both sides, so each object notifies after all of
  // them are swapped.
  InUpdate(*this, *other, [&] {
    FTyp->SwapWith(other->FTyp.get());
    FDistance->SwapWith(other->FDistance.get());
    FFlying->SwapWith(other->FFlying.get());
  });
}

void TAttach::WriteIni(TCustomIniFile& Ini, const std::string& Section, const std::string& Prefix) {
  FTyp->WriteIni(Ini, Section, Prefix + "Typ");
  FDistance->WriteIni(Ini, Section, Prefix + "Distance");
  FFlying->WriteIni(Ini, Section, Prefix + "Flying");
}

void TAttach::ReadIni(TCustomIniFile& Ini, const std::string& Section, const std::string& Prefix) {
  FTyp->ReadIni(Ini, Section, Prefix + "Typ");
  FDistance->ReadIni(Ini, Section, Prefix + "Distance");
  FFlying->ReadIni(Ini, Section, Prefix + "Flying");
}

void TAttach::InternalLoad(TStream& Stream) {
  TChangingObject::InternalLoad(Stream);
  // Type, distance and flying, each with its own version number, in the order InternalStore writes
  // them.
  FTyp->Load(Stream);
  FDistance->Load(Stream);
  FFlying->Load(Stream);
}

void TAttach::InternalStore(TStream& Stream) {
  TChangingObject::InternalStore(Stream);
  FTyp->Store(Stream);
  FDistance->Store(Stream);
  FFlying->Store(Stream);
}

void TAttach::AssignTo(TPersistent* Dest) const {
  if (auto* d = dynamic_cast<TAttach*>(Dest)) {
    d->FTyp->Assign(FTyp.get());
    d->FDistance->Assign(FDistance.get());
    d->FFlying->Assign(FFlying.get());
  } else {
    TChangingObject::AssignTo(Dest);
  }
}

// ---------------------------------------------------------------------------

bool EqualPos(TPosRef* A, TPosRef* B) {
  // Compares how a position is given, not where it lies: between 0 and 600, offset 100 of type 0
  // and offset 500 of type 2 are the same place but not equal. A formula counts by its present
  // value.
  return A->RefType() == B->RefType() && IsEqual(A->Value(), B->Value());
}

bool EqualPoint(TPointRef* A, TPointRef* B) {
  for (int i = 1; i <= 3; ++i)
    if (!EqualPos(A->Pos(i), B->Pos(i))) return false;
  return true;
}

}  // namespace kl
