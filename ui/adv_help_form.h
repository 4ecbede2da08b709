// The help dialog on the template tags: a read-only text and a Close button.
#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace vellumar {

class TAdvHelpForm : public QDialog {
    Q_OBJECT
  public:
    explicit TAdvHelpForm(QWidget* parent = nullptr);

    QPlainTextEdit* InfoMemo() const { return infoMemo_; }
    QPushButton* CloseButton() const { return closeButton_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QPlainTextEdit* infoMemo_;
    QPushButton* closeButton_;
};

}  // namespace vellumar
