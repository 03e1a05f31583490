// Translation of the forms' own texts. Every form is built with its German
// texts and a translator; the translator replaces captions, hints, texts and
// item lists by those of the current language from the form translation file
// (SystemRec.LangFile): an INI file in Windows-1252 with one section per form
// and language, "[<form>.<language>]", and keys "<objectName>.<Caption|Hint|
// Text|Items|Headings>" (items and headings separated by "|"). Widgets, menus
// and their entries (named actions) and tab pages (their tab's title) have a
// caption; tables and trees have headings. A key that is missing keeps the
// German text; a derived form falls back on the sections of its base forms.
#pragma once
#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <string>
#include <vector>

class QTableWidget;

namespace kl {

class TMemIniFile;

struct TFormText {
  std::string Object;    // objectName
  std::string Property;  // Caption, Hint, Text or Items
  std::string Design;    // the German text of the form
  std::string Current;   // the text in the translator's language, empty when none
};

class TMultLang {
public:
  // The form's objectName names its sections.
  explicit TMultLang(QWidget* Form);
  ~TMultLang();
  TMultLang(const TMultLang&) = delete;
  TMultLang& operator=(const TMultLang&) = delete;

  // The translation file; SystemRec.LangFile unless set.
  std::string FileName() const;
  void SetFileName(const std::string& Name) { FFileName = Name; }

  // Forms this form is derived from: their sections fill in what the form's
  // own section lacks (nearest first).
  void SetInheritedForms(std::vector<std::string> Names) { FInherited = std::move(Names); }

  const std::string& Language() const { return FLanguage; }
  // Applies the texts of Language (the German texts where it has none).
  void SetLanguage(const std::string& Language);
  // Applies the language again (after the file changed).
  void Refresh() { SetLanguage(FLanguage); }

  // Every translatable text of the form, in the order of the form's objects.
  std::vector<TFormText> Texts();
  // Writes the texts of Language for this form: non-empty texts as keys,
  // empty ones remove their key; then applies them when Language is the
  // current one.
  void SaveTexts(const std::string& Language, const std::vector<TFormText>& Texts);

  // Opens the language editor of the form when [System] LanguageEditor is
  // set; false otherwise.
  bool EditTexts(QWidget* Parent);

  QWidget* Form() const { return FForm; }
  // After every application of a language (the form adds what it builds
  // from other sources, such as the Extras menu).
  std::function<void()> OnTranslated;

private:
  struct TObjectTexts {
    QPointer<QObject> Object;
    std::string Name;
    std::map<std::string, QString> Design;  // property -> German text
  };
  void Collect();
  std::string Section(const std::string& Language) const;
  // The text of Object's Property in the form's sections of Language,
  // nearest first.
  bool Lookup(TMemIniFile& Ini, const std::string& Language, const std::string& Object,
              const std::string& Property, bool IsForm, std::string& Value) const;

  QPointer<QWidget> FForm;
  std::string FFileName;
  std::string FLanguage = "Deutsch";
  std::vector<std::string> FInherited;
  std::vector<TObjectTexts> FObjects;
};

// Switches every form's translator to Language.
void ChangeFormLanguage(const std::string& Language);
// Drops the cached translation files (after a file was written from outside).
void ReloadFormTexts();
// Marks an object whose texts the program sets itself (unit labels).
void SetNoTranslate(QObject* Object);

// The language editor: a form's texts (object, property, German, current
// language) with the last column editable.
class TLangEditorDlg : public QDialog {
public:
  TLangEditorDlg(TMultLang& Translator, QWidget* Parent = nullptr);
  QTableWidget* Table() const { return FTable; }
  // Writes the edited column through the translator.
  void Save();

private:
  TMultLang& FTranslator;
  std::vector<TFormText> FTexts;
  QTableWidget* FTable;
};

}  // namespace kl
