// vellumar-batch --recursive over a picture tree: every directory paged, an
// album index above every directory with albums, every link resolving, a
// re-run writing only what changed, and shards that add up to one run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "tests/cli/batch_fixture.h"

namespace vellumar::test {
namespace {

// Adds a picture tree to the batch fixture. SetUp writes only the header and footer, so a test
// calls MakeTree before it uses root, which is empty until then.
class BatchAlbums : public BatchTest {
  protected:
    // root/                      2 pictures and the albums below
    //   2024/                    albums only
    //     07 Norway/             1 picture, an album file choosing the cover
    //       day 1/               2 pictures
    //         evening/           1 picture (depth 4)
    //     empty/                 no picture: no album
    //   hidden by .nomedia/      1 picture, left out
    //   loop -> ..               a link back up, never entered
    void MakeTree() {
        root = NewDir("root");
        AddJpegs(root, 2, "top");
        // Parents come before their children, because NewDir makes one level at a time and expects
        // mkdir to succeed.
        for (const char* d :
             {"root/2024", "root/2024/07 Norway", "root/2024/07 Norway/day 1",
              "root/2024/07 Norway/day 1/evening", "root/2024/empty", "root/hidden by .nomedia"})
            NewDir(d);
        AddJpegs(root + "2024/07 Norway/", 1, "fjord");
        WriteFile(root + "2024/07 Norway/.vellumar-album", "title=Norway & fjords\ncover=fjord01.jpg\n");
        AddJpegs(root + "2024/07 Norway/day 1/", 2, "d");
        AddJpegs(root + "2024/07 Norway/day 1/evening/", 1, "e");
        AddJpegs(root + "hidden by .nomedia/", 1, "h");
        WriteFile(root + "hidden by .nomedia/.nomedia", "");
        // The target is read from the link's own directory, root/2024, so the link leads to root
        // itself and a walk that followed it would go round in a circle.
        ASSERT_EQ(::symlink("..", (root + "2024/loop").c_str()), 0);
    }

    // Ends with "/", as NewDir returns it, so relative names are appended directly.
    std::string root;
};

// Every file under dir with its bytes: pages in full, other files by their
// bytes' hash, so that a difference reads as a name.
std::map<std::string, std::string> Contents(const std::string& dir) {
    // Comparing two of these maps shows a file added, missing or altered. Only names and bytes
    // count, not file times.
    std::map<std::string, std::string> out;
    for (const std::string& f : ListFilesRecursive(dir)) {
        const std::string bytes = ReadFile(dir + f);
        const bool page = f.size() > 5 && f.substr(f.size() - 5) == ".html";
        out[f] = page ? bytes : std::to_string(std::hash<std::string>{}(bytes));
    }
    return out;
}

// Turns an address as written in a page back into a file name, in one pass: "day%201" becomes "day
// 1" and "a&amp;b" becomes "a&b". What has been decoded is not decoded again.
std::string Decoded(const std::string& url) {
    std::string out;
    for (size_t i = 0; i < url.size(); ++i) {
        // Both digits must be there: in "a%20" the % is at 1 and the size is 4, so 1 + 2 < 4
        // holds. A % nearer the end is copied as it stands.
        if (url[i] == '%' && i + 2 < url.size()) {
            out += static_cast<char>(std::stoi(url.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else if (url.compare(i, 5, "&amp;") == 0) {
            out += '&';
            // Four here and one from the loop pass over the five characters of the entity.
            i += 4;
        } else {
            out += url[i];
        }
    }
    return out;
}

// The addresses of every page under dir that lead to no file.
std::vector<std::string> DeadLinks(const std::string& dir) {
    std::vector<std::string> dead;
    // Case is ignored because the pages hold both HREF and href. An address with a # or ? in it
    // does not match, so what is captured is a plain path.
    const std::regex attr(R"re((?:href|src)="([^"#?]*)")re", std::regex::icase);
    for (const std::string& f : ListFilesRecursive(dir)) {
        if (f.size() < 5 || f.substr(f.size() - 5) != ".html") continue;
        const std::string page = ReadFile(dir + f);
        // Links are relative to the page's own directory. For "2024/index.html" this adds "2024/";
        // for a name without a slash, rfind gives npos, npos + 1 wraps to 0, and dir alone
        // remains.
        const std::string here = dir + f.substr(0, f.rfind('/') + 1);
        for (auto it = std::sregex_iterator(page.begin(), page.end(), attr); it != std::sregex_iterator();
             ++it) {
            const std::string target = Decoded((*it)[1]);
            // An address with a scheme leads out of the tree, so there is no file to look for.
            if (target.empty() || target.find("://") != std::string::npos) continue;
            if (!FileExists(here + target)) dead.push_back(f + " -> " + target);
        }
    }
    return dead;
}

TEST_F(BatchAlbums, ATreeBecomesOneGalleryWhoseEveryLinkResolves) {
    MakeTree();
    const ChildOutcome run = Batch({"--recursive", root});
    ASSERT_EQ(run.status, 0) << run.err;

    for (const char* page :
         {"page00001.html", "2024/07 Norway/page00001.html", "2024/07 Norway/day 1/page00001.html",
          "2024/07 Norway/day 1/evening/page00001.html"})
        EXPECT_TRUE(FileExists(root + page)) << page;
    EXPECT_FALSE(FileExists(root + "hidden by .nomedia/page00001.html"));
    EXPECT_FALSE(FileExists(root + "2024/empty/page00001.html"));
    EXPECT_TRUE(FileExists(root + "2024/07 Norway/.vellumar-album")) << "an album file is never moved aside";
    EXPECT_TRUE(FileExists(root + "hidden by .nomedia/.nomedia"));

    const std::string top = ReadFile(root + "index.html");
    EXPECT_NE(top.find("HREF=\"2024/index.html\""), std::string::npos) << top;
    // The count takes in the whole tree below: 1 in Norway, 2 in day 1 and 1 in evening. The 2
    // pictures lying in root itself are counted apart, in the link to its first page.
    EXPECT_NE(top.find("<BR>2024<BR>4</TD>"), std::string::npos) << "4 pictures in 2024's tree";
    EXPECT_EQ(top.find("nomedia"), std::string::npos);
    EXPECT_NE(top.find("HREF=\"page00001.html\">2 pictures</A>"), std::string::npos);

    const std::string year = ReadFile(root + "2024/index.html");
    // The address starts from 2024/, where this index lies, and names the thumbnail of the cover,
    // not the picture.
    EXPECT_NE(year.find("SRC=\"07 Norway/fjord01_tn.jpg\""), std::string::npos) << "the album file's cover";
    EXPECT_NE(year.find("Norway &amp; fjords"), std::string::npos);
    EXPECT_NE(
        year.find("<a href=\"../index.html\">root</a> &rsaquo; <span aria-current=\"page\">2024</span>"),
        std::string::npos)
        << year;
    EXPECT_NE(ReadFile(root + "2024/07 Norway/index.html").find("HREF=\"day 1/index.html\""),
              std::string::npos);
    // Evening has pictures but no album below it, so it gets pages and no index.
    EXPECT_FALSE(FileExists(root + "2024/07 Norway/day 1/evening/index.html"));
    EXPECT_EQ(DeadLinks(root), std::vector<std::string>{});
}

TEST_F(BatchAlbums, PagesAndLinkPagesLeadBackUpTheTree) {
    MakeTree();
    // Replaces the header from SetUp under the same path, which Batch passes on. The two
    // placeholders must be filled for each directory, since the way up depends on its depth.
    WriteFile(header, "<HTML><BODY><P><Breadcrumbs></P><A HREF=\"<ParentLink>\">up</A>\r\n");
    const std::string linkHeader = work.path() + "link-head.html";
    WriteFile(linkHeader, "<P><Breadcrumbs></P>\r\n");
    const ChildOutcome run = Batch({"--recursive", "--set", "ThumbDir=tn", "--set", "LinkToHTML=on", "--set",
                                    "HTMLFileHeader=" + linkHeader, root});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string day = ReadFile(root + "2024/07 Norway/day 1/page00001.html");
    // Day 1 lies three levels below root, so the trail climbs by three, two and one steps. The
    // names come from the directories, except where Norway's album file gives a title.
    EXPECT_NE(
        day.find("<P><a href=\"../../../index.html\">root</a> &rsaquo; <a href=\"../../index.html\">2024</a> "
                 "&rsaquo; <a href=\"../index.html\">Norway &amp; fjords</a> &rsaquo; "
                 "<span aria-current=\"page\">day 1</span></P>"),
        std::string::npos)
        << day;
    EXPECT_NE(day.find("<A HREF=\"../index.html\">up</A>"), std::string::npos);
    const std::string link = ReadFile(root + "2024/07 Norway/day 1/tn/d01_tn.html");
    // The link page lies in tn/, one level deeper than the gallery page, so the same trail needs
    // four steps up instead of three.
    EXPECT_NE(link.find("<a href=\"../../../../index.html\">root</a>"), std::string::npos) << link;
    // At the top there is nothing to climb to, so the trail is the current name alone, without a
    // link.
    EXPECT_NE(ReadFile(root + "page00001.html").find("<P><span aria-current=\"page\">root</span></P>"),
              std::string::npos);
    EXPECT_NE(ReadFile(root + "index.html").find("SRC=\"2024/07 Norway/tn/fjord01_tn.jpg\""),
              std::string::npos);
    EXPECT_EQ(DeadLinks(root), std::vector<std::string>{});
}

TEST_F(BatchAlbums, AReRunWritesOnlyTheIndexesAboveANewPicture) {
    MakeTree();
    ASSERT_EQ(Batch({"--recursive", root}).status, 0);
    const auto before = Contents(root);

    ASSERT_EQ(Batch({"--recursive", root}).status, 0);
    EXPECT_EQ(Contents(root), before) << "nothing new, nothing written";

    // AddJpegs numbers from 1, so asking for 2 writes e01.jpg again and adds e02.jpg.
    AddJpegs(root + "2024/07 Norway/day 1/evening/", 2, "e");  // e01 is there; e02 is new
    ASSERT_EQ(Batch({"--recursive", root}).status, 0);
    const auto after = Contents(root);
    std::set<std::string> changed;
    for (const auto& [name, bytes] : after)
        if (before.count(name) == 0 || before.at(name) != bytes) changed.insert(name);
    // The new picture's own files, and the index whose count went up: the
    // top's and 2024's count 5 now, Norway's "day 1" cell counts 4.
    for (const char* expected :
         {"index.html", "2024/index.html", "2024/07 Norway/index.html", "2024/07 Norway/day 1/index.html"})
        EXPECT_EQ(changed.count(expected), 1u) << expected;
    // The loop above demands the four indexes; this one sets the outer limit. Apart from indexes
    // and evening's own files, nothing may differ, so the older pages and thumbnails elsewhere
    // must keep their bytes.
    for (const std::string& name : changed)
        EXPECT_TRUE(name.find("index.html") != std::string::npos ||
                    name.find("2024/07 Norway/day 1/evening/") == 0)
            << "changed without cause: " << name;
}

TEST_F(BatchAlbums, ThreeShardsAndTheIndexStepEqualOneRun) {
    MakeTree();
    ASSERT_EQ(Batch({"--recursive", root}).status, 0);
    const auto whole = Contents(root);

    // The finished tree is moved away because MakeTree needs the name root free. The second tree
    // must have that same name, since the breadcrumbs show it and the bytes are compared.
    ASSERT_EQ(::rename(root.c_str(), (work.path() + "one-run").c_str()), 0);
    MakeTree();
    for (const char* shard : {"1/3", "2/3", "3/3"}) {
        const ChildOutcome run = Batch({"--recursive", "--shard", shard, root});
        ASSERT_EQ(run.status, 0) << run.err;
    }
    EXPECT_FALSE(FileExists(root + "index.html")) << "a shard writes no album index";
    // The indexes count pictures across directories that different shards paged, so this step
    // comes after the last shard.
    ASSERT_EQ(Batch({"--indexes-only", root}).status, 0);
    EXPECT_EQ(Contents(root), whole);
}

TEST_F(BatchAlbums, ASiteMirrorsTheTreeAndTheLibraryIsOnlyRead) {
    MakeTree();
    // Only the name is chosen here; the run has to make the directory itself.
    const std::string site = work.path() + "site/";
    const auto library = Contents(root);
    const ChildOutcome run = Batch({"--recursive", "--site", site, root});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Contents(root), library) << "nothing under the library is made, changed or removed";

    // The site has an index of its own above the library, which appears below it as root/. Pages
    // go into a pictures/ directory beside each album's index.
    for (const char* file :
         {"index.html", "root/index.html", "root/pictures/page00001.html", "root/2024/index.html",
          "root/2024/07 Norway/index.html", "root/2024/07 Norway/pictures/page00001.html",
          "root/2024/07 Norway/day 1/index.html",
          "root/2024/07 Norway/day 1/evening/pictures/page00001.html"})
        EXPECT_TRUE(FileExists(site + file)) << file;
    EXPECT_FALSE(FileExists(site + "root/2024/pictures/page00001.html"))
        << "2024 holds no picture of its own";
    EXPECT_FALSE(FileExists(site + "root/hidden by .nomedia/pictures/page00001.html"));
    const std::string year = ReadFile(site + "root/2024/index.html");
    // The address stays inside the site: from root/2024/ it passes through Norway's pictures/
    // directory, where the thumbnail was written.
    EXPECT_NE(year.find("SRC=\"07 Norway/pictures/fjord01_tn.jpg\""), std::string::npos) << year;
    EXPECT_NE(ReadFile(site + "index.html").find("HREF=\"root/index.html\""), std::string::npos);
    EXPECT_EQ(DeadLinks(site), std::vector<std::string>{});

    const auto made = Contents(site);
    ASSERT_EQ(Batch({"--recursive", "--site", site, root}).status, 0);
    EXPECT_EQ(Contents(site), made) << "a re-run with nothing new changes nothing";

    const std::string shards = NewDir("other") + "site/";  // the same name: the top index shows it
    for (const char* shard : {"1/3", "2/3", "3/3"})
        ASSERT_EQ(Batch({"--recursive", "--site", shards, "--shard", shard, root}).status, 0);
    ASSERT_EQ(Batch({"--indexes-only", "--site", shards, root}).status, 0);
    // The shards and the index step must give the same files as the single run, this time with the
    // library left in place and read again.
    EXPECT_EQ(Contents(shards), made);
}

}  // namespace
}  // namespace vellumar::test
