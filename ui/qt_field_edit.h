// A single-line text field with the typing rules of Vellumar's settings: a
// length limit in bytes and a per-character filter that apply to what the
// user types or pastes only. Text the program puts in (SetBytes, setText) is
// taken whole and unfiltered, and bytes that are not valid UTF-8 survive a
// round trip as long as the user leaves the text alone.
#pragma once

#include <QLineEdit>
#include <QString>
#include <cstddef>
#include <string>

namespace vellumar {

class FieldEdit : public QLineEdit {
    Q_OBJECT
  public:
    using KeyFilter = bool (*)(char c);

    // limitBytes: the longest text the user can type or paste (0: no limit).
    // filter: decides for each typed character whether it reaches the field
    // (nullptr: every character does).
    explicit FieldEdit(size_t limitBytes, KeyFilter filter = nullptr, QWidget* parent = nullptr);

    // Replaces the text as the program does: whole, unfiltered; textChanged follows.
    void SetBytes(const std::string& bytes);
    // The text as a setting holds it (the bytes given to SetBytes while the
    // shown text is still theirs, otherwise the UTF-8 of the shown text).
    std::string Bytes() const;

    size_t LimitBytes() const { return limitBytes_; }

    // Inserts text as a paste does: unfiltered, cut to the typing limit.
    void InsertLimited(const QString& pasted);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    // Bytes the user may still add in place of the selection.
    size_t RoomBytes() const;
    bool Passes(const QString& typed) const;

    size_t limitBytes_;
    KeyFilter filter_;
    std::string rawBytes_;  // what SetBytes was given
    QString rawShown_;      // how those bytes were shown
};

// A tool tip that shows text literally, even when it looks like HTML.
QString PlainToolTip(const QString& text);

}  // namespace vellumar
