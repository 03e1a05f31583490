/*
 * Translates the texts of a form's widgets and actions from a language file and lets them be
 * edited in a table dialog. Collect records the texts an object has when first seen, its design
 * texts; SetLanguage starts from these, puts in what Lookup finds and then calls OnTranslated.
 * Translators enter themselves in a shared list, through which ChangeFormLanguage and SaveTexts
 * reach the other open forms, and they share the parsed files in FileCache. Texts fills the editor
 * dialog and SaveTexts takes its result back. Object names must be set before Collect runs, since
 * unnamed objects are passed over.
 */
#include "editor/MultLang.h"
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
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

// A local static is built at its first use, so the list exists before the first translator enters
// itself, even during static initialization.
std::vector<TMultLang*>& Translators() {
  static std::vector<TMultLang*> list;
  return list;
}

// One parsed file per name, shared by every form.
std::map<std::string, std::unique_ptr<TMemIniFile>>& FileCache() {
  static std::map<std::string, std::unique_ptr<TMemIniFile>> cache;
  return cache;
}

// The cache owns the parsed file. The reference survives the adding of other names, because the
// slot holds a pointer, but it dangles once ReloadFormTexts has cleared the cache.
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

// The page widget of a tab widget carries the tab's title as its caption.
QTabWidget* TabOwner(QWidget* W) {
  // QTabWidget keeps its pages in an inner stacked widget, so the owner is the page's grandparent.
  // The indexOf test turns away widgets that have such a grandparent without being a page.
  QWidget* stack = W->parentWidget();
  auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
  return tabs && tabs->indexOf(W) >= 0 ? tabs : nullptr;
}

// A table's or tree's column headings, as the form set them.
bool HasHeadings(QWidget* W) {
  if (auto* t = qobject_cast<QTableWidget*>(W)) {
    if (t->horizontalHeader()->isHidden()) return false;
    for (int i = 0; i < t->columnCount(); ++i)
      if (t->horizontalHeaderItem(i)) return true;
  } else if (auto* t = qobject_cast<QTreeWidget*>(W)) {
    // For a tree the first column decides: without a text there it offers no headings. A table
    // needs just one header item in any column.
    return !t->header()->isHidden() && t->headerItem() && t->columnCount() > 0 &&
           !t->headerItem()->text(0).isEmpty();
  }
  return false;
}

// The properties an object offers, in a fixed order.
std::vector<std::string> PropertiesOf(QObject* Obj, bool IsForm) {
  std::vector<std::string> p;
  if (auto* a = qobject_cast<QAction*>(Obj)) {
    // Menu entries and pop-up entries; separators have no text.
    if (!a->isSeparator()) p.push_back("Caption");
    return p;
  }
  auto* w = qobject_cast<QWidget*>(Obj);
  if (!w) return p;
  // A formula field offers neither Hint nor Text, so a change of language leaves its tool tip and
  // its contents alone.
  const bool formula = dynamic_cast<TFormelField*>(w) != nullptr;
  if (IsForm || qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
      qobject_cast<QGroupBox*>(w) || qobject_cast<QMenu*>(w) || TabOwner(w))
    p.push_back("Caption");
  if (!formula && !qobject_cast<QMenu*>(w)) p.push_back("Hint");
  if (!formula && (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w)))
    p.push_back("Text");
  if (qobject_cast<QComboBox*>(w) || dynamic_cast<TRadioGroup*>(w)) p.push_back("Items");
  if (HasHeadings(w)) p.push_back("Headings");
  return p;
}

QString JoinQ(const QStringList& Items) { return Items.join(QString::fromLatin1(ItemSeparator)); }

// Empty parts are kept, so the count survives joining and splitting: headings "A", none, "C" join
// to "A||C" and split into three again. An empty string splits into one empty part, which matches
// a single blank entry but not an empty list.
QStringList SplitQ(const QString& S) { return S.split(QString::fromLatin1(ItemSeparator)); }

// The texts stay Qt's own between reading and putting back, so that a text
// Windows-1252 cannot hold (the arrows of the hole-row bars) survives a
// change of language.
QString GetProp(QObject* Obj, const std::string& Prop, bool IsForm) {
  // Obj must be an action or a widget; the widget pointer is used below without a test.
  // PropertiesOf ensures this by offering no property for other objects.
  if (auto* a = qobject_cast<QAction*>(Obj)) return Prop == "Caption" ? a->text() : QString();
  auto* w = qobject_cast<QWidget*>(Obj);
  if (Prop == "Caption") {
    // The order matters: a form gives its window title and a tab page its tab's title, even if the
    // page is itself a label or group box with a text of its own.
    if (IsForm) return w->windowTitle();
    if (QTabWidget* tabs = TabOwner(w)) return tabs->tabText(tabs->indexOf(w));
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
    if (auto* m = qobject_cast<QMenu*>(w)) return m->title();
  } else if (Prop == "Hint") {
    return w->toolTip();
  } else if (Prop == "Text") {
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* e = qobject_cast<QPlainTextEdit*>(w)) return e->toPlainText();
  } else if (Prop == "Items") {
    if (auto* r = dynamic_cast<TRadioGroup*>(w)) return ToQ(Join(r->Items()));
    if (auto* c = qobject_cast<QComboBox*>(w)) {
      QStringList items;
      for (int i = 0; i < c->count(); ++i) items << c->itemText(i);
      return JoinQ(items);
    }
  } else if (Prop == "Headings") {
    QStringList items;
    if (auto* t = qobject_cast<QTableWidget*>(w)) {
      for (int i = 0; i < t->columnCount(); ++i)
        items << (t->horizontalHeaderItem(i) ? t->horizontalHeaderItem(i)->text() : QString());
    } else if (auto* t = qobject_cast<QTreeWidget*>(w)) {
      for (int i = 0; i < t->columnCount(); ++i) items << t->headerItem()->text(i);
    }
    return JoinQ(items);
  }
  return {};
}

// The Caption branch must test the kinds of object in the same order as GetProp; otherwise a
// design text read from one place would be put back in another.
void SetProp(QObject* Obj, const std::string& Prop, bool IsForm, const QString& V) {
  if (auto* a = qobject_cast<QAction*>(Obj)) {
    if (Prop == "Caption") a->setText(V);
    return;
  }
  auto* w = qobject_cast<QWidget*>(Obj);
  if (Prop == "Caption") {
    if (IsForm) w->setWindowTitle(V);
    else if (QTabWidget* tabs = TabOwner(w)) tabs->setTabText(tabs->indexOf(w), V);
    else if (auto* l = qobject_cast<QLabel*>(w)) l->setText(V);
    else if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(V);
    else if (auto* g = qobject_cast<QGroupBox*>(w)) g->setTitle(V);
    else if (auto* m = qobject_cast<QMenu*>(w)) m->setTitle(V);
  } else if (Prop == "Hint") {
    w->setToolTip(V);
  } else if (Prop == "Text") {
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(V);
    else if (auto* e = qobject_cast<QPlainTextEdit*>(w)) e->setPlainText(V);
  } else if (Prop == "Items" || Prop == "Headings") {
    // A translation never changes the number of choices or columns.
    const QStringList items = SplitQ(V);
    // Items and Headings share this branch because the widget's class tells which is meant. If the
    // counts differ the widget keeps the texts it shows: "a|b" for a combo box of three choices
    // gives 2 against 3 and changes nothing.
    if (auto* r = dynamic_cast<TRadioGroup*>(w)) {
      if (static_cast<std::size_t>(items.size()) == r->Items().size()) {
        std::vector<std::string> v;
        for (const QString& i : items) v.push_back(FromQ(i));
        r->SetItems(v);
      }
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
      if (items.size() == c->count())
        for (int i = 0; i < c->count(); ++i) c->setItemText(i, items[i]);
    } else if (auto* t = qobject_cast<QTableWidget*>(w)) {
      if (items.size() == t->columnCount())
        for (int i = 0; i < t->columnCount(); ++i) {
          // A column without a header item gets a new one, which the table then owns.
          if (QTableWidgetItem* h = t->horizontalHeaderItem(i)) h->setText(items[i]);
          else t->setHorizontalHeaderItem(i, new QTableWidgetItem(items[i]));
        }
    } else if (auto* t = qobject_cast<QTreeWidget*>(w)) {
      if (items.size() == t->columnCount())
        for (int i = 0; i < t->columnCount(); ++i) t->headerItem()->setText(i, items[i]);
    }
  }
}

}  // namespace

// Must be called before the object is first collected: Collect tests the mark only when adding an
// object and keeps the entries it already has. A null object is ignored.
void SetNoTranslate(QObject* Object) {
  if (Object) Object->setProperty(NoTranslateProperty, true);
}

void ChangeFormLanguage(const std::string& Language) {
  LoadQtTranslations(Language);
  // Works on a copy because an OnTranslated handler may create a form, whose translator would
  // enter itself in the list during the loop.
  const std::vector<TMultLang*> all = Translators();
  for (TMultLang* t : all) t->SetLanguage(Language);
}

// Only drops the parsed files. Open forms keep their texts until the next SetLanguage, which reads
// the file again.
void ReloadFormTexts() { FileCache().clear(); }

// ---------------------------------------------------------------------------

TMultLang::TMultLang(QWidget* Form) : FForm(Form) { Translators().push_back(this); }

TMultLang::~TMultLang() { std::erase(Translators(), this); }

// Worked out at each call, so a translator without a file of its own follows a change of
// SystemRec.LangFile.
std::string TMultLang::FileName() const {
  return FFileName.empty() ? SystemRec.LangFile : FFileName;
}

std::string TMultLang::Section(const std::string& Language) const {
  return (FForm ? FromQ(FForm->objectName()) : std::string()) + "." + Language;
}

// Searches the form's own section first, then those of the base forms in the order of FInherited;
// the first hit wins. For a form "Dlg" and language "en" the caption of "BtnOK" is the key
// "BtnOK.Caption" in section "Dlg.en". A key that exists with an empty value still counts as
// found. Value stays untouched when the answer is false.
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

// May be called repeatedly: it drops entries of deleted objects and adds objects created since the
// last call, so controls built later are translated at the next change of language.
void TMultLang::Collect() {
  if (!FForm) return;
  std::erase_if(FObjects, [](const TObjectTexts& o) { return o.Object.isNull(); });
  std::vector<QObject*> objects{FForm};
  for (QWidget* w : FForm->findChildren<QWidget*>()) objects.push_back(w);
  for (QAction* a : FForm->findChildren<QAction*>()) objects.push_back(a);
  for (QObject* obj : objects) {
    const std::string name = FromQ(obj->objectName());
    // Names beginning with "qt_" are those Qt gives to its internal helper widgets.
    if (name.empty() || name.rfind("qt_", 0) == 0 || obj->property(NoTranslateProperty).toBool())
      continue;
    const bool known = std::any_of(FObjects.begin(), FObjects.end(),
                                   [obj](const TObjectTexts& o) { return o.Object == obj; });
    // A known object must not be read again: it may show a translation by now, which would then
    // replace its design text.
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
      // Starting from the design text, not from the one shown, keeps the previous language from
      // lingering where the new one has no entry. Without a language file the design texts all
      // come back.
      QString v = design;
      std::string text;
      if (ini && Lookup(*ini, Language, o.Name, prop, o.Object == FForm.data(), text)) v = ToQ(text);
      SetProp(o.Object, prop, o.Object == FForm.data(), v);
    }
  }
  if (OnTranslated) OnTranslated();
}

// Lists the properties with their design text and their text in the current language, which may
// come from a base form's section. An untranslated property appears with an empty current text, so
// that it can be filled in.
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
      // Nothing to translate, such as an unset tool tip.
      if (design.isEmpty() && current.empty()) continue;
      r.push_back({o.Name, prop, FromQ(design), current});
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
    // An empty text removes the key instead of storing an empty value, so Lookup goes on to the
    // base forms and finally to the design text.
    if (t.Current.empty())
      ini.DeleteKey(section, key);
    else
      ini.WriteString(section, key, t.Current);
  }
  ini.UpdateFile();
  // Every open form of this kind shows the new texts.
  const std::vector<TMultLang*> all = Translators();
  // Compares file and language but not the section, so forms that inherit texts from this one are
  // refreshed too. They see the new values without reading the file again, because the parsed file
  // is shared.
  for (TMultLang* t : all)
    if (t->FileName() == file && t->FLanguage == Language) t->Refresh();
}

// Answers whether the editor was opened, not whether anything was saved: cancelling gives true as
// well.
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
  // Row r shows FTexts[r], and Save relies on this, so the rows must not be sorted or removed.
  for (int r = 0; r < static_cast<int>(FTexts.size()); ++r) {
    const TFormText& t = FTexts[std::size_t(r)];
    const std::string cells[4] = {t.Object, t.Property, t.Design, t.Current};
    for (int c = 0; c < 4; ++c) {
      auto* item = new QTableWidgetItem(ToQ(cells[c]));
      // Only the last column, the current translation, can be edited; the first three identify the
      // text.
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
  // The constructor filled each cell, so an item exists in every row. Only the edited column is
  // read back; the design text, which may have lost characters in its conversion from Qt, is never
  // written to the file.
  for (int r = 0; r < static_cast<int>(FTexts.size()); ++r)
    FTexts[std::size_t(r)].Current = FromQ(FTable->item(r, 3)->text());
  FTranslator.SaveTexts(FTranslator.Language(), FTexts);
}

}  // namespace kl
