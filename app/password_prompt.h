// CPassword: the small modal prompt for a protected device's password. Its entry field shows
// each character as a mask, takes as many characters as a password has (kPasswordMaxLength,
// whatever their script) and scrolls as it fills, and every change of the field's text is
// copied whole into the run's password as UTF-8, so the login sends what the field holds. Every
// prompt opens empty, and the field is cleared when the prompt closes. The keyboard starts in the
// field, and Enter there is OK, the default button.
#pragma once

#include <QDialog>

class QLineEdit;

class CPassword : public QDialog {
  Q_OBJECT

 public:
  // Each change of the field goes into `password` (capacity bytes with the NUL).
  CPassword(char* password, int capacity, QWidget* parent = nullptr);
  ~CPassword() override;

  [[nodiscard]] QLineEdit* Field() const { return field_; }

 protected:
  void done(int result) override;

 private:
  void OnFieldChanged(const QString& text);

  QLineEdit* field_ = nullptr;
  char* password_;
  int capacity_;
};

// Runs the prompt modally over the parent; OK or Cancel (Escape and the close box count as
// Cancel).
[[nodiscard]] bool RunPasswordPrompt(QWidget* parent, char* password, int capacity);
