/*
 * Connects two one-point forms, for a text item and for a DIN item, with the items they edit.
 * AttachItem fills a form from the current item, and both forms do without their own bindings when
 * the item is of another type. The text form binds its fields to the item's parameters and applies
 * fonts through a dialog. The DIN form holds typed lines in Memo until the focus leaves it and
 * then writes them to the item, while priority and info are written at once. The document's
 * modified flag tells typed text from text loaded from the item.
 */
#include "editor/TextForm.h"
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include "editor/MultLang.h"
#include "editor/QtStrings.h"
#include "items/TypeDIN.h"
#include "items/TypeText.h"

namespace kl {

namespace {

// Writes the value of the text parameter into the caption of a label.
class TLabelUpdate : public TUpdateObj {
public:
  TLabelUpdate(TExpString* Exp, QLabel* Label) : FExp(Exp), FLabel(Label) {}
  std::string ClassName() const override { return "TLabelUpdate"; }
  void Update(TPersistent* Sender) override {
    TUpdateObj::Update(Sender);
    // The label shows the parameter's value, which can differ from the expression typed into the
    // field.
    if (FLabel && FExp) FLabel->setText(ToQ(FExp->Value()));
  }

private:
  TExpString* FExp;
  // The QPointer becomes null when the label is destroyed, and Update then leaves it alone. FExp
  // has no such guard and must still exist whenever Update runs.
  QPointer<QLabel> FLabel;
};

// Lines of the model as the editor's text and back: the editor separates
// lines by "\n" alone.
QString LinesToText(const TStringList& Lines) {
  QStringList l;
  for (int i = 0; i < Lines.Count(); ++i) l << ToQ(Lines.Strings(i));
  return l.join('\n');
}

}  // namespace

QFont ToQFont(const TFont& Font) {
  QFont f(ToQ(Font.Name));
  // QFont accepts no point size of 0 or less, so 8 stands in for it.
  f.setPointSize(Font.Size > 0 ? Font.Size : 8);
  f.setBold(Font.Style & fsBold);
  f.setItalic(Font.Style & fsItalic);
  f.setUnderline(Font.Style & fsUnderline);
  f.setStrikeOut(Font.Style & fsStrikeOut);
  return f;
}

TFont FromQFont(const QFont& Font, const TFont& Base) {
  // Starting from Base keeps whatever a QFont doesn't carry over. Name and style are replaced, the
  // style being built anew from 0 so that flags switched off disappear.
  TFont f = Base;
  f.Name = FromQ(Font.family());
  // pointSize() is -1 for a font sized in pixels; the size of Base then stays.
  if (Font.pointSize() > 0) f.Size = Font.pointSize();
  f.Style = 0;
  if (Font.bold()) f.Style |= fsBold;
  if (Font.italic()) f.Style |= fsItalic;
  if (Font.underline()) f.Style |= fsUnderline;
  if (Font.strikeOut()) f.Style |= fsStrikeOut;
  return f;
}

TFontApplyDialog::TFontApplyDialog(const QFont& Initial, QWidget* Parent) : QFontDialog(Parent) {
  setObjectName("FontDialog1");
  // Qt's own dialog is built from widgets, so its button box can be found below and given an Apply
  // button. A native one would offer no such child.
  setOption(QFontDialog::DontUseNativeDialog);
  setCurrentFont(Initial);
  if (auto* box = findChild<QDialogButtonBox*>()) {
    FBtnApply = box->addButton(QDialogButtonBox::Apply);
    FBtnApply->setObjectName("BtnApply");
    connect(FBtnApply, &QPushButton::clicked, this, [this] {
      if (OnApply) OnApply(currentFont());
    });
  }
}

// ---------------------------------------------------------------------------

TTextString::TTextString() : TOnePointForm("TextString", "Text") {
  TFieldGrid& g = Fields();
  FldTooldiam = g.Leng("FldTooldiam", "Fr.-Ø :");
  FldTooltype = g.Int("FldTooltype", "T&yp :");
  FldFeed = g.Feed("FldFeed");
  FldHeight = g.Leng("FldHeight", "Höhe :");
  FldAngle = g.Dbl("FldAngle", "Winkel :", "°");
  FldText = g.Dbl("FldText", "Text:");
  // The field is made like a number field and then switched to text, with no number format left.
  FldText->DataType = TFormelField::TDataType::String;
  FldText->FormatString.clear();
  auto* preview = new QWidget(g.Parent());
  preview->setObjectName("PnlText");
  auto* row = new QHBoxLayout(preview);
  row->setContentsMargins(0, 0, 0, 0);
  LbText = new QLabel(preview);
  LbText->setObjectName("LbText");
  SetNoTranslate(LbText);
  BtnFont = new QToolButton(preview);
  BtnFont->setObjectName("BtnFont");
  BtnFont->setText("F");
  BtnFont->setToolTip("Schriftart");
  row->addWidget(LbText, 1);
  row->addWidget(BtnFont);
  g.Wide(preview);
  g.Stretch();
  // The preview follows what is typed before the field is left.
  connect(FldText, &QLineEdit::textEdited, this, [this](const QString& T) { LbText->setText(T); });
  connect(BtnFont, &QToolButton::clicked, this, [this] { BtnFontClick(); });
  FitContainer();
}

TItemText* TTextString::TextItem() const { return dynamic_cast<TItemText*>(Item()); }

void TTextString::AttachItem() {
  TOnePointForm::AttachItem();
  TItemText* t = TextItem();
  if (!t) return;
  SetPoint0(t->GetRef());
  BindLeng(t->Diameter(), FldTooldiam);
  BindInt(t->Tooltype(), FldTooltype);
  BindFeed(t->Feed(), FldFeed);
  BindLeng(t->Height(), FldHeight);
  BindDbl(t->Angle(), FldAngle);
  // BindString ties the field to the text parameter, and the update object below carries the same
  // parameter's value to the preview.
  BindString(t->Text(), FldText);
  auto* label = new TLabelUpdate(t->Text(), LbText);
  t->Text()->AddUpdate(label);
  AddUpdate(label);
  // The font has no field of its own, so the preview gets it here and later from ApplyFont.
  LbText->setFont(ToQFont(t->Font()));
}

void TTextString::ApplyFont(const TFont& Font) {
  LbText->setFont(ToQFont(Font));
  TItemText* t = TextItem();
  // The comparison keeps an unchanged font from being set again, as when OK follows Apply with the
  // same choice. The preview takes the font even without an item.
  if (t && !(t->Font() == Font)) t->SetFont(Font);
}

TFontApplyDialog* TTextString::NewFontDialog() {
  TItemText* t = TextItem();
  const TFont base = t ? t->Font() : TFont{};
  auto* dlg = new TFontApplyDialog(ToQFont(base), this);
  // Apply and OK both build on the font the item had when the dialog was made, not on the one
  // applied last.
  dlg->OnApply = [this, base](const QFont& F) { ApplyFont(FromQFont(F, base)); };
  connect(dlg, &QDialog::accepted, this, [this, dlg, base] {
    ApplyFont(FromQFont(dlg->selectedFont(), base));
  });
  return dlg;
}

void TTextString::BtnFontClick() {
  // The dialog has this form as parent, but the unique_ptr deletes it after exec(), so dialogs
  // don't pile up until the form goes.
  std::unique_ptr<TFontApplyDialog> dlg(NewFontDialog());
  dlg->exec();
}

// ---------------------------------------------------------------------------

TDINcode::TDINcode() : TOnePointForm("DINcode", "DINcode") {
  TFieldGrid& g = Fields();
  auto* prio = new QWidget(g.Parent());
  prio->setObjectName("PnlPriority");
  auto* row = new QHBoxLayout(prio);
  row->setContentsMargins(0, 0, 0, 0);
  auto* lp = new QLabel(QString::fromUtf8("Priorität:"), prio);
  lp->setObjectName("LblPriority");
  FldPriority = new QSpinBox(prio);
  FldPriority->setObjectName("FldPriority");
  FldPriority->setRange(0, 999999);
  auto* li = new QLabel("Info:", prio);
  li->setObjectName("LblInfo");
  FldInfo = new QLineEdit(prio);
  FldInfo->setObjectName("FldInfo");
  row->addWidget(lp);
  row->addWidget(FldPriority);
  row->addWidget(li);
  row->addWidget(FldInfo, 1);
  g.Wide(prio);
  Memo = new QPlainTextEdit(g.Parent());
  Memo->setObjectName("Memo");
  Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  SetNoTranslate(Memo);
  SetNoTranslate(FldInfo);
  g.Wide(Memo);
  // Memo was added last, so its row is the one that takes the spare height.
  g.Grid()->setRowStretch(g.Grid()->rowCount() - 1, 1);
  // QPlainTextEdit has no signal for losing the focus, so the form watches its events instead.
  Memo->installEventFilter(this);
  connect(FldPriority, &QSpinBox::valueChanged, this, [this](int V) {
    // A value equal to the item's isn't written back, so the item isn't reported as changed
    // without need.
    if (Din() && Din()->Priority() != V) {
      Din()->SetPriority(V);
      Din()->Changed();
    }
  });
  // textEdited comes from typing and not from setText, so ShowFlags can fill the field without a
  // signal blocker.
  connect(FldInfo, &QLineEdit::textEdited, this, [this](const QString& T) {
    if (!Din()) return;
    Din()->SetInfo(FromQ(T));
    Din()->Changed();
  });
  FitContainer(300, 200);
}

TItemDIN* TDINcode::Din() const { return dynamic_cast<TItemDIN*>(Item()); }

void TDINcode::AttachItem() {
  TOnePointForm::AttachItem();
  TItemDIN* d = Din();
  if (!d) return;
  SetPoint0(d->GetPStart());
  const QSignalBlocker block(Memo);
  // Unlike ShowFlags, attaching replaces the text whatever its state. Clearing the modified flag
  // then marks it as the item's own, so MemoExit writes nothing until the user types.
  Memo->setPlainText(LinesToText(d->Lines()));
  Memo->document()->setModified(false);
  ShowFlags();
}

void TDINcode::ShowFlags() {
  TItemDIN* d = Din();
  if (!d) return;
  if (FldPriority->value() != d->Priority()) {
    const QSignalBlocker block(FldPriority);
    FldPriority->setValue(d->Priority());
  }
  // While the field has the focus its text is left alone, so that typing isn't disturbed.
  if (!FldInfo->hasFocus() && FromQ(FldInfo->text()) != d->Info()) FldInfo->setText(ToQ(d->Info()));
  // Lines changed elsewhere (undo) show unless the user is editing them.
  if (!Memo->hasFocus() && !Memo->document()->isModified()) {
    const QString text = LinesToText(d->Lines());
    // setPlainText resets the cursor and the editor's undo history, so it is called only for text
    // that differs.
    if (Memo->toPlainText() != text) {
      const QSignalBlocker block(Memo);
      Memo->setPlainText(text);
      Memo->document()->setModified(false);
    }
  }
}

void TDINcode::MemoExit() {
  TItemDIN* d = Din();
  // Leaving the memo without an edit neither writes the lines nor reports a change.
  if (!d || !Memo->document()->isModified()) return;
  TStringList lines;
  // "A\nB\n" splits into "A", "B" and an empty piece that is dropped, which leaves two lines. An
  // emptied memo gives a single empty piece, and that one is kept as a line.
  const QStringList l = Memo->toPlainText().split('\n');
  for (const QString& s : l) lines.Add(FromQ(s));
  // A trailing line break gives no empty last line.
  if (lines.Count() > 0 && lines.Strings(lines.Count() - 1).empty() && l.size() > 1)
    lines.Delete(lines.Count() - 1);
  // The flag is cleared before Changed(), so a call of ShowFlags from there on no longer takes the
  // text for unsaved typing.
  Memo->document()->setModified(false);
  d->Lines().Assign(lines);
  d->Changed();
}

bool TDINcode::eventFilter(QObject* Watched, QEvent* Event) {
  // The filter only listens: the event still goes on to the base class, so Memo handles the loss
  // of focus as usual.
  if (Watched == Memo && Event->type() == QEvent::FocusOut) MemoExit();
  return TOnePointForm::eventFilter(Watched, Event);
}

}  // namespace kl
