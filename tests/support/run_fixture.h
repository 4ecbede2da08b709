// What the tests of the gallery pass and the run driver share: a TestRun over
// temporary picture directories, header and footer files, the expected text of
// index pages built from the templates, and the watch over the user's files.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gallery/pages.h"
#include "model/settings.h"
#include "tests/support/fakes.h"
#include "tests/support/pictures.h"
#include "tests/support/temp_dir.h"

namespace vellumar::test {

// Header and footer of every page the tests write. The footer's lines end with
// lone line feeds; the pages get CR LF.
inline const std::vector<std::string> kHeaderLines = {"<HTML><HEAD><TITLE>Gallery, <page></TITLE></HEAD>",
                                                      "<BODY><TABLE>"};
inline const std::vector<std::string> kFooterLines = {"</TABLE>", "</BODY></HTML>"};

inline std::string JoinCrLf(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
}

inline std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

inline std::string Stem(const std::string& name) { return name.substr(0, name.find('.')); }

// Templates that show plainly which picture went where.
inline void UseMarkerTemplates(TGallerySettings& s) {
    s.BlockStart = "BS";
    s.PictureEdit = "P <PicName> <ThumbName>";
    s.PicEmptyEdit = "PE";
    s.BlockSep = "SEP";
    s.TextBoxEdit = "T <PicName>";
    s.TextEmptyEdit = "TE";
    s.BlockEnd = "BE";
    s.TextBoxCase = CaseUnchanged;
}

// One row as the marker templates lay it out.
inline std::vector<std::string> MarkerRow(const std::vector<std::string>& names, int thumbLine) {
    std::vector<std::string> lines{"BS"};
    for (const auto& n : names) lines.push_back("P " + n + " " + Stem(n) + "_tn.jpg");
    for (int i = static_cast<int>(names.size()); i < thumbLine; ++i) lines.push_back("PE");
    lines.push_back("SEP");
    for (const auto& n : names) lines.push_back("T " + n);
    for (int i = static_cast<int>(names.size()); i < thumbLine; ++i) lines.push_back("TE");
    lines.push_back("BE");
    return lines;
}

// A whole index page: header with its page number, the rows, footer, comment.
inline std::string PageText(int number, const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::string> lines;
    for (const auto& l : kHeaderLines)
        lines.push_back(ReplaceAll(l, "<page>", "Page " + std::to_string(number)));
    for (const auto& row : rows) lines.insert(lines.end(), row.begin(), row.end());
    lines.insert(lines.end(), kFooterLines.begin(), kFooterLines.end());
    lines.push_back(PageCommentLine());
    return JoinCrLf(lines);
}

inline std::vector<std::string> Names(const std::string& prefix, int first, int last,
                                      const std::string& ext) {
    std::vector<std::string> out;
    for (int i = first; i <= last; ++i) out.push_back(prefix + (i < 10 ? "0" : "") + std::to_string(i) + ext);
    return out;
}

inline std::vector<std::string> Part(const std::vector<std::string>& v, size_t from, size_t count) {
    const size_t end = std::min(v.size(), from + count);
    return std::vector<std::string>(v.begin() + static_cast<std::ptrdiff_t>(from),
                                    v.begin() + static_cast<std::ptrdiff_t>(end));
}

class RunFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        frame_ = std::make_unique<TempDir>();
        WriteFile(frame_->path() + "head.html", JoinCrLf(kHeaderLines));
        std::string footer;
        for (const auto& l : kFooterLines) footer += l + "\n";
        WriteFile(frame_->path() + "foot.html", footer);
        run.settings.HeadFile = frame_->path() + "head.html";
        run.settings.FootFile = frame_->path() + "foot.html";
        Track(run.settings.HeadFile, ReadFile(run.settings.HeadFile));
        Track(run.settings.FootFile, ReadFile(run.settings.FootFile));
    }

    // After every test: each file the user had is still there with its bytes,
    // in its place or moved into the "broken" sub-directory beside it, and no
    // work file is left behind.
    void TearDown() override {
        for (const auto& [path, bytes] : userFiles_) {
            const size_t slash = path.rfind('/');
            const std::string moved = path.substr(0, slash + 1) + "broken/" + path.substr(slash + 1);
            const bool here = FileExists(path) && ReadFile(path) == bytes;
            const bool inBroken = FileExists(moved) && ReadFile(moved) == bytes;
            EXPECT_TRUE(here || inBroken) << path << " was lost or changed";
        }
        for (const auto& dir : dirs_) {
            for (const auto& f : ListFilesRecursive(dir->path())) {
                EXPECT_EQ(f.find("temp$$$"), std::string::npos) << "left behind: " << dir->path() << f;
            }
        }
    }

    // A fresh picture directory, ending with "/".
    std::string NewDir() {
        dirs_.push_back(std::make_unique<TempDir>());
        return dirs_.back()->path();
    }

    void Track(const std::string& path, const std::string& bytes) { userFiles_[path] = bytes; }
    // For a file the test itself removes or renames.
    void Untrack(const std::string& path) { userFiles_.erase(path); }

    void AddFile(const std::string& path, const std::string& bytes) {
        WriteFile(path, bytes);
        Track(path, bytes);
    }

    // A photo-like JPEG; 4:3 so that the default box 100 x 75 fits it exactly.
    void AddJpeg(const std::string& path, int width = 160, int height = 120) {
        const std::vector<uint8_t> bytes = MakeJpeg(width, height);
        AddFile(path, std::string(bytes.begin(), bytes.end()));
    }

    void AddJpegs(const std::string& dir, const std::vector<std::string>& names) {
        for (const auto& n : names) AddJpeg(dir + n);
    }

    // Bytes no decoder takes for a picture.
    void AddCorrupt(const std::string& path) { AddFile(path, std::string(3000, 'x') + "not a picture"); }

    // The file's bytes, or "" when it does not exist.
    static std::string Contents(const std::string& path) { return FileExists(path) ? ReadFile(path) : ""; }

    TestRun run;

  private:
    std::unique_ptr<TempDir> frame_;
    std::vector<std::unique_ptr<TempDir>> dirs_;
    std::map<std::string, std::string> userFiles_;
};

}  // namespace vellumar::test
