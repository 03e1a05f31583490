#include "editor/MultLang.h"
#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include "editor/FormelField.h"
#include "editor/QtStrings.h"
#include "editor/QtTranslations.h"
#include "editor/RadioGroup.h"
#include "geometry/FastIni.h"
#include "geometry/Global.h"
#include "platform/SysUtils.h"

namespace kl {

namespace {

const char* const NoTranslateProperty = "klNoTranslate";
const char* const ItemSeparator = "|";

std::vector<TMultLang*>& Translators() {
  static std::vector<TMultLang*> list;
  return list;
}

// One parsed file per name, shared by every form.
std::map<std::string, std::unique_ptr<TMemIniFile>>& FileCache() {
  static std::map<std::string, std::unique_ptr<TMemIniFile>> cache;
  return cache;
}

TMemIniFile& LangFile(const std::string& Name) {
  auto& slot = FileCache()[Name];
  if (!slot) slot = std::make_unique<TMemIniFile>(Name);
  return *slot;
}

std::string Join(const std::vector<std::string>& Items) {
  std::string s;
  for (std::size_t i = 0; i < Items.size(); ++i) s += (i ? ItemSeparator : "") + Items[i];
  return s;
}

std::vector<std::string> Split(const std::string& S) {
  std::vector<std::string> r;
  std::size_t b = 0;
  for (;;) {
    const std::size_t e = S.find(ItemSeparator, b);
    r.push_back(S.substr(b, e == std::string::npos ? std::string::npos : e - b));
    if (e == std::string::npos) break;
    b = e + 1;
  }
  return r;
}

// The properties an object offers, in a fixed order.
std::vector<std::string> PropertiesOf(QObject* Obj, bool IsForm) {
  std::vector<std::string> p;
  auto* w = qobject_cast<QWidget*>(Obj);
  if (!w) return p;
  const bool formula = dynamic_cast<TFormelField*>(w) != nullptr;
  if (IsForm || qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
      qobject_cast<QGroupBox*>(w))
    p.push_back("Caption");
  if (!formula) p.push_back("Hint");
  if (!formula && (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w)))
    p.push_back("Text");
  if (qobject_cast<QComboBox*>(w) || dynamic_cast<TRadioGroup*>(w)) p.push_back("Items");
  return p;
}

std::string GetProp(QObject* Obj, const std::string& Prop, bool IsForm) {
  auto* w = qobject_cast<QWidget*>(Obj);
  if (Prop == "Caption") {
    if (IsForm) return FromQ(w->windowTitle());
    if (auto* l = qobject_cast<QLabel*>(w)) return FromQ(l->text());
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return FromQ(b->text());
    if (auto* g = qobject_cast<QGroupBox*>(w)) return FromQ(g->title());
  } else if (Prop == "Hint") {
    return FromQ(w->toolTip());
  } else if (Prop == "Text") {
    if (auto* e = qobject_cast<QLineEdit*>(w)) return FromQ(e->text());
    if (auto* e = qobject_cast<QPlainTextEdit*>(w)) return FromQ(e->toPlainText());
  } else if (Prop == "Items") {
    if (auto* r = dynamic_cast<TRadioGroup*>(w)) return Join(r->Items());
    if (auto* c = qobject_cast<QComboBox*>(w)) {
      std::vector<std::string> items;
      for (int i = 0; i < c->count(); ++i) items.push_back(FromQ(c->itemText(i)));
      return Join(items);
    }
  }
  return {};
}

void SetProp(QObject* Obj, const std::string& Prop, bool IsForm, const std::string& V) {
  auto* w = qobject_cast<QWidget*>(Obj);
  const QString q = ToQ(V);
  if (Prop == "Caption") {
    if (IsForm) w->setWindowTitle(q);
    else if (auto* l = qobject_cast<QLabel*>(w)) l->setText(q);
    else if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(q);
    else if (auto* g = qobject_cast<QGroupBox*>(w)) g->setTitle(q);
  } else if (Prop == "Hint") {
    w->setToolTip(q);
  } else if (Prop == "Text") {
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(q);
    else if (auto* e = qobject_cast<QPlainTextEdit*>(w)) e->setPlainText(q);
  } else if (Prop == "Items") {
    const std::vector<std::string> items = Split(V);
    if (auto* r = dynamic_cast<TRadioGroup*>(w)) {
      // A translation never changes the number of choices.
      if (items.size() == r->Items().size()) r->SetItems(items);
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
      if (static_cast<int>(items.size()) == c->count())
        for (int i = 0; i < c->count(); ++i) c->setItemText(i, ToQ(items[std::size_t(i)]));
    }
  }
}

}  // namespace

void SetNoTranslate(QObject* Object) {
  if (Object) Object->setProperty(NoTranslateProperty, true);
}

void ChangeFormLanguage(const std::string& Language) {
  LoadQtTranslations(Language);
  const std::vector<TMultLang*> all = Translators();
  for (TMultLang* t : all) t->SetLanguage(Language);
}

void ReloadFormTexts() { FileCache().clear(); }

// ---------------------------------------------------------------------------

TMultLang::TMultLang(QWidget* Form) : FForm(Form) { Translators().push_back(this); }

TMultLang::~TMultLang() { std::erase(Translators(), this); }

std::string TMultLang::FileName() const {
  return FFileName.empty() ? SystemRec.LangFile : FFileName;
}

std::string TMultLang::Section(const std::string& Language) const {
  return (FForm ? FromQ(FForm->objectName()) : std::string()) + "." + Language;
}

bool TMultLang::Lookup(TMemIniFile& Ini, const std::string& Language, const std::string& Object,
                       const std::string& Property, bool IsForm, std::string& Value) const {
  const std::string own = Object + "." + Property;
  if (Ini.ValueExists(Section(Language), own)) {
    Value = Ini.ReadString(Section(Language), own, "");
    return true;
  }
  // In a base form's section the form itself goes by the base form's name.
  for (const std::string& base : FInherited) {
    const std::string section = base + "." + Language;
    const std::string key = IsForm ? base + "." + Property : own;
    if (Ini.ValueExists(section, key)) {
      Value = Ini.ReadString(section, key, "");
      return true;
    }
  }
  return false;
}

void TMultLang::Collect() {
  if (!FForm) return;
  std::erase_if(FObjects, [](const TObjectTexts& o) { return o.Object.isNull(); });
  std::vector<QObject*> objects{FForm};
  for (QWidget* w : FForm->findChildren<QWidget*>()) objects.push_back(w);
  for (QObject* obj : objects) {
    const std::string name = FromQ(obj->objectName());
    if (name.empty() || name.rfind("qt_", 0) == 0 || obj->property(NoTranslateProperty).toBool())
      continue;
    const bool known = std::any_of(FObjects.begin(), FObjects.end(),
                                   [obj](const TObjectTexts& o) { return o.Object == obj; });
    if (known) continue;
    TObjectTexts t{obj, name, {}};
    for (const std::string& p : PropertiesOf(obj, obj == FForm)) t.Design[p] = GetProp(obj, p, obj == FForm);
    FObjects.push_back(std::move(t));
  }
}

void TMultLang::SetLanguage(const std::string& Language) {
  FLanguage = Language;
  Collect();
  const std::string file = FileName();
  TMemIniFile* ini = file.empty() ? nullptr : &LangFile(file);
  for (const TObjectTexts& o : FObjects) {
    if (!o.Object) continue;
    for (const auto& [prop, design] : o.Design) {
      std::string v = design;
      if (ini) Lookup(*ini, Language, o.Name, prop, o.Object == FForm.data(), v);
      SetProp(o.Object, prop, o.Object == FForm.data(), v);
    }
  }
  if (OnTranslated) OnTranslated();
}

std::vector<TFormText> TMultLang::Texts() {
  Collect();
  const std::string file = FileName();
  TMemIniFile* ini = file.empty() ? nullptr : &LangFile(file);
  std::vector<TFormText> r;
  for (const TObjectTexts& o : FObjects) {
    if (!o.Object) continue;
    for (const auto& [prop, design] : o.Design) {
      std::string current;
      if (ini) Lookup(*ini, FLanguage, o.Name, prop, o.Object == FForm.data(), current);
      if (design.empty() && current.empty()) continue;
      r.push_back({o.Name, prop, design, current});
    }
  }
  return r;
}

void TMultLang::SaveTexts(const std::string& Language, const std::vector<TFormText>& Texts) {
  const std::string file = FileName();
  if (file.empty()) return;
  TMemIniFile& ini = LangFile(file);
  const std::string section = Section(Language);
  for (const TFormText& t : Texts) {
    const std::string key = t.Object + "." + t.Property;
    if (t.Current.empty())
      ini.DeleteKey(section, key);
    else
      ini.WriteString(section, key, t.Current);
  }
  ini.UpdateFile();
  // Every open form of this kind shows the new texts.
  const std::vector<TMultLang*> all = Translators();
  for (TMultLang* t : all)
    if (t->FileName() == file && t->FLanguage == Language) t->Refresh();
}

bool TMultLang::EditTexts(QWidget* Parent) {
  if (!SystemRec.LangEdit) return false;
  TLangEditorDlg dlg(*this, Parent);
  if (dlg.exec() == QDialog::Accepted) dlg.Save();
  SetLanguage(SystemRec.Language);
  return true;
}

// ---------------------------------------------------------------------------

TLangEditorDlg::TLangEditorDlg(TMultLang& Translator, QWidget* Parent)
    : QDialog(Parent), FTranslator(Translator), FTexts(Translator.Texts()),
      FTable(new QTableWidget(this)) {
  setObjectName("LangEditor");
  setWindowTitle(ToQ("Texte " + (Translator.Form() ? FromQ(Translator.Form()->objectName()) : "")));
  FTable->setColumnCount(4);
  FTable->setHorizontalHeaderLabels(
      {"Objekt", "Eigenschaft", "Deutsch", ToQ(Translator.Language())});
  FTable->setRowCount(static_cast<int>(FTexts.size()));
  for (int r = 0; r < static_cast<int>(FTexts.size()); ++r) {
    const TFormText& t = FTexts[std::size_t(r)];
    const std::string cells[4] = {t.Object, t.Property, t.Design, t.Current};
    for (int c = 0; c < 4; ++c) {
      auto* item = new QTableWidgetItem(ToQ(cells[c]));
      if (c < 3) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
      FTable->setItem(r, c, item);
    }
  }
  FTable->horizontalHeader()->setStretchLastSection(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(FTable);
  lay->addWidget(buttons);
  resize(640, 400);
}

void TLangEditorDlg::Save() {
  for (int r = 0; r < static_cast<int>(FTexts.size()); ++r)
    FTexts[std::size_t(r)].Current = FromQ(FTable->item(r, 3)->text());
  FTranslator.SaveTexts(FTranslator.Language(), FTexts);
}

}  // namespace kl
