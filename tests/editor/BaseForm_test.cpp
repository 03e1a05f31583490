/*
 * Checks how an item finds its form, how the form is placed in a host box, and how fields are
 * bound to the item's values. ShowItemForm goes from the item's form id through the registry to a
 * new form, attaches the item and moves the condition line and the container into the box. The
 * item's remove event undoes this: the bindings go at once, the form object with Qt's deferred
 * delete. The fixture registers two item classes but a form for only one, so that refusals can be
 * tested too.
 */
#include "editor/BaseForm.h"
#include <QCoreApplication>
#include <QFrame>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>
#include "EditorTest.h"
#include "items/TypeBase.h"

using namespace kl;
using namespace kl::test;

namespace {

constexpr Integer FormItemId = 77;

// An item with one length and its own form id.
class TFormTestItem : public TItemBase {
public:
  explicit TFormTestItem(TBaseObject* Owner = nullptr)
      : TItemBase(Owner), Depth(std::make_unique<TExpDouble>(this)) {}
  std::string ClassName() const override { return "TFormTestItem"; }
  static Integer ClassItemId() { return FormItemId; }
  static std::string ClassItemName() { return "TFormTestItem"; }
  const TItemClass& ItemClass() const override { return ItemClassOf<TFormTestItem>(); }
  void Draw(const TDrawTarget&) override {}
  // Answers from a plain field, so a test can set -1 and get an item without a form.
  Integer GetFormId() override { return FormId; }

  Integer FormId = FormItemId;
  std::unique_ptr<TExpDouble> Depth;
};

// Known as an item class but given no form, which makes id 78 the case between "found" and "not
// registered".
class TOtherTestItem : public TFormTestItem {
public:
  using TFormTestItem::TFormTestItem;
  static Integer ClassItemId() { return 78; }
  static std::string ClassItemName() { return "TOtherTestItem"; }
  const TItemClass& ItemClass() const override { return ItemClassOf<TOtherTestItem>(); }
};

// The form of the test item: one length field in the container.
class TTestItemForm : public TBaseForm {
public:
  TTestItemForm() {
    setObjectName("TestItemForm");
    FldDepth = new TFormelLengField(Container());
    FldDepth->setObjectName("FldDepth");
    // This size is what ShowItemForm reports as width and height, 220 by 140.
    Container()->resize(220, 140);
  }
  TFormelLengField* FldDepth;

protected:
  // The base class runs first and binds the condition field; this adds the length. The cast is
  // unchecked and relies on the registry pairing this form with TFormTestItem.
  void AttachItem() override {
    TBaseForm::AttachItem();
    AddUpdate(NewUpdate<TExpLengUpdate>(static_cast<TFormTestItem*>(Item())->Depth.get(), FldDepth));
  }
};

struct FormFixture : QtFixture {
  FakeDoc Doc;
  FormFixture() {
    ItemRegistry = std::make_unique<TItemRegistry>();
    ItemRegistry->RegisterItemClass(0, ItemClassOf<TFormTestItem>());
    ItemRegistry->RegisterItemClass(0, ItemClassOf<TOtherTestItem>());
    InitItemFormRegistry();
    RegisterItemForm(ItemClassOf<TFormTestItem>(), {"TTestItemForm", [] { return new TTestItemForm; }});
  }
  ~FormFixture() override {
    DoneItemFormRegistry();
    ItemRegistry.reset();
  }
  // deleteLater takes effect when an event loop runs, and none runs here, so the pending deletes
  // are sent by hand.
  static void ProcessDeferredDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
};

}  // namespace

TEST_F(FormFixture, RegistryRefusesDuplicatesAndNamesWhatIsMissing) {
  try {
    RegisterItemForm(ItemClassOf<TFormTestItem>(), {"Again", [] { return new TTestItemForm; }});
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "\"TFormTestItem\" form registered twice");
  }
  try {
    FindItemForm(12345);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "\"12345\" not registered");
  }
  // The item class with id 78 exists, so the message can give its name; for the unknown 12345
  // above there is only the number.
  try {
    FindItemForm(78);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "\"TOtherTestItem\" form not registered");
  }
  EXPECT_EQ(FindItemForm(FormItemId).Name, "TTestItemForm");
}

TEST_F(FormFixture, NoItemOrANegativeFormIdShowsNothing) {
  QWidget box;
  Integer w = -1, h = -1;
  EXPECT_FALSE(ShowItemForm(nullptr, &box, w, h));
  auto item = NewItem<TFormTestItem>(&Doc.Root);
  item->FormId = -1;
  EXPECT_FALSE(ShowItemForm(item.get(), &box, w, h));
  EXPECT_TRUE(box.findChildren<QFrame*>().isEmpty());
}

TEST_F(FormFixture, EmbeddedFormBindsItsItemAndGoesWithTheRemoveEvent) {
  QWidget box;
  box.resize(300, 500);
  // Qt holds back resize events for a hidden widget. The box must be shown for the later resize to
  // reach the container at once.
  box.show();
  auto item = NewItem<TFormTestItem>(&Doc.Root);
  item->Depth->SetValue(12);
  Integer w = 0, h = 0;
  TBaseForm* raw = nullptr;
  ASSERT_TRUE(ShowItemForm(item.get(), &box, w, h, &raw));
  // Turns null when the form is destroyed, which the last check of this test relies on; the raw
  // pointer would just dangle.
  QPointer<TBaseForm> form(raw);
  EXPECT_EQ(w, 220);
  EXPECT_EQ(h, 140);
  // The condition line above, the container below it at top 30, both as
  // wide as the box.
  EXPECT_EQ(form->PnlCondition()->parentWidget(), &box);
  EXPECT_EQ(form->PnlCondition()->geometry(), QRect(0, 0, 300, 30));
  EXPECT_EQ(form->Container()->parentWidget(), &box);
  EXPECT_EQ(form->Container()->geometry().top(), 30);
  EXPECT_EQ(form->Container()->width(), 300);
  box.resize(400, 500);
  EXPECT_EQ(form->Container()->width(), 400);

  auto* depth = static_cast<TTestItemForm*>(form.data())->FldDepth;
  EXPECT_EQ(depth->Text(), "12.000");
  EXPECT_EQ(form->FldCondition()->Text(), "1");
  EXPECT_EQ(item->Depth->Updates().Size(), 1);
  EXPECT_EQ(item->Existance()->Updates().Size(), 1);

  item->RemoveIt();  // as the document's post or cancel does
  EXPECT_EQ(item->Depth->Updates().Size(), 0);
  EXPECT_EQ(item->Existance()->Updates().Size(), 0);
  EXPECT_FALSE(static_cast<bool>(item->OnRemove));
  // The frames have left the box already, before the deferred delete of the form has run.
  EXPECT_TRUE(box.findChildren<QFrame*>().isEmpty());
  ProcessDeferredDeletes();
  EXPECT_TRUE(form.isNull());
}

TEST_F(FormFixture, UpdateListAndPointBindings) {
  TTestItemForm form;
  // Called by hand because the form is constructed directly here, not through ShowItemForm.
  form.FormCreate();
  TPointRef p(&Doc.Root);
  p.InitAxis();
  p.PosX()->SetValue(10);
  p.PosY()->SetValue(20);
  p.PosZ()->SetValue(3);
  auto* fx = new TFormelLengField(form.Container());
  auto* fz = new TFormelLengField(form.Container());
  auto* pad = new TRegionPanel(form.Container());
  // Three updates result: X field, region panel and Z field. The null controls are passed over, so
  // a form can leave out what it doesn't show.
  form.AddPointRefUpdates(&p, fx, nullptr, pad, fz, nullptr);
  EXPECT_EQ(form.UpdateCount(), 3);
  EXPECT_EQ(fx->Text(), "10.000");
  EXPECT_EQ(fz->Text(), "3.000");
  // A null point and null updates change nothing, and the count stays at 3.
  form.AddPointRefUpdates(nullptr, fx, nullptr, pad, fz, nullptr);
  form.AddUpdate(nullptr);
  form.RemoveUpdate(nullptr);
  EXPECT_EQ(form.UpdateCount(), 3);
  form.SetItem(nullptr);
  // Only an attached item's detach clears them.
  EXPECT_EQ(p.Updates().Size(), 1);
  EXPECT_EQ(p.PosX()->Updates().Size(), 1);
  auto item = NewItem<TFormTestItem>(&Doc.Root);
  // Detaching clears the whole list, including the point's bindings that were added before the
  // item came, and the point's own update lists are empty again.
  form.SetItem(item.get());
  form.SetItem(nullptr);
  EXPECT_EQ(form.UpdateCount(), 0);
  EXPECT_EQ(p.Updates().Size(), 0);
  EXPECT_EQ(p.PosX()->Updates().Size(), 0);
}
