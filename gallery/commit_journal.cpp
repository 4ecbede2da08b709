#include "gallery/commit_journal.h"

#include "base/file_at.h"

namespace vellumar {

namespace {

constexpr std::string_view kMagic = "vellumar-journal-1";
constexpr char kEnd = 'E';

bool IsPlace(char c) { return c == 'w' || c == 'd' || c == 't' || c == 'b'; }

// Reads up to the next NUL; false when there is none.
bool TakeField(std::string_view& rest, std::string_view& field) {
    const size_t nul = rest.find('\0');
    if (nul == std::string_view::npos) return false;
    field = rest.substr(0, nul);
    rest.remove_prefix(nul + 1);
    return true;
}

}  // namespace

std::string FormatJournal(const CommitJournal& journal) {
    std::string out(kMagic);
    out += '\0';
    out += journal.thumbDir;
    out += '\0';
    for (const CommitStep& s : journal.steps) {
        out += s.replace ? 'R' : 'M';
        out += static_cast<char>(s.fromPlace);
        out += s.from;
        out += '\0';
        out += static_cast<char>(s.toPlace);
        out += s.to;
        out += '\0';
    }
    out += kEnd;
    out += '\0';
    return out;
}

std::optional<CommitJournal> ParseJournal(std::string_view bytes) {
    std::string_view field;
    if (!TakeField(bytes, field) || field != kMagic) return std::nullopt;
    CommitJournal journal;
    if (!TakeField(bytes, field)) return std::nullopt;
    journal.thumbDir = std::string(field);
    if (!journal.thumbDir.empty() && !IsPlainName(journal.thumbDir)) return std::nullopt;
    for (;;) {
        if (!TakeField(bytes, field) || field.empty()) return std::nullopt;
        if (field.size() == 1 && field[0] == kEnd) break;
        CommitStep step;
        if ((field[0] != 'R' && field[0] != 'M') || field.size() < 2 || !IsPlace(field[1]))
            return std::nullopt;
        step.replace = field[0] == 'R';
        step.fromPlace = static_cast<CommitPlace>(field[1]);
        step.from = std::string(field.substr(2));
        if (!TakeField(bytes, field) || field.empty() || !IsPlace(field[0])) return std::nullopt;
        step.toPlace = static_cast<CommitPlace>(field[0]);
        step.to = std::string(field.substr(1));
        if (!IsPlainName(step.from) || !IsPlainName(step.to)) return std::nullopt;
        if (step.toPlace == CommitPlace::Work) return std::nullopt;
        if ((step.fromPlace == CommitPlace::Thumbs || step.toPlace == CommitPlace::Thumbs) &&
            journal.thumbDir.empty())
            return std::nullopt;
        journal.steps.push_back(std::move(step));
    }
    if (!bytes.empty()) return std::nullopt;
    return journal;
}

}  // namespace vellumar
