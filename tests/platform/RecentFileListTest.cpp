#include "platform/RecentFileList.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/OrdinaryUser.h"
#include "support/TempDir.h"

namespace zandel {
namespace {

using Paths = std::vector<std::string>;

TEST(RecentFileListTest, NewestFirstWithoutRepeatsAndFourAtMost) {
    RecentFileList recent("/nonexistent/Zandel.ini");
    for (const char* path : {"/a.txt", "/b.txt", "/c.txt", "/d.txt"}) {
        recent.Add(path);
    }
    EXPECT_EQ(recent.Entries(), (Paths{"/d.txt", "/c.txt", "/b.txt", "/a.txt"}));
    recent.Add("/b.txt");
    EXPECT_EQ(recent.Entries(), (Paths{"/b.txt", "/d.txt", "/c.txt", "/a.txt"}));
    recent.Add("/e.txt");
    EXPECT_EQ(recent.Entries(), (Paths{"/e.txt", "/b.txt", "/d.txt", "/c.txt"}));
    recent.Remove(1);
    recent.Remove(7);
    EXPECT_EQ(recent.Entries(), (Paths{"/e.txt", "/d.txt", "/c.txt"}));
}

TEST(RecentFileListTest, RoundTripsThroughItsSectionAndMakesTheFolder) {
    test::TempDir dir;
    const std::string ini = dir.Path() + "/config/Zandel/Zandel.ini";
    {
        RecentFileList recent(ini);
        recent.Add("/lists/one.txt");
        recent.Add("/lists/two words.txt");
        recent.Add("https://lists.example/raw/http.txt?key=a=b;c&d=%20#top");
        ASSERT_TRUE(recent.Save());
    }
    // A list opened from the web sits among the files as its URL, every byte kept.
    EXPECT_EQ(dir.Read("config/Zandel/Zandel.ini"),
              "[Recent File List]\r\nFile1=https://lists.example/raw/http.txt?key=a=b;c&d=%20#top\r\n"
              "File2=/lists/two words.txt\r\nFile3=/lists/one.txt\r\n");
    RecentFileList reread(ini);
    reread.Load();
    EXPECT_EQ(reread.Entries(), (Paths{"https://lists.example/raw/http.txt?key=a=b;c&d=%20#top", "/lists/two words.txt",
                                       "/lists/one.txt"}));

    // A shorter list leaves no older entry behind.
    reread.Remove(0);
    reread.Remove(0);
    ASSERT_TRUE(reread.Save());
    RecentFileList again(ini);
    again.Load();
    EXPECT_EQ(again.Entries(), (Paths{"/lists/one.txt"}));
}

// Names keep their bytes through the file; one the file would give back as another name is not taken.
TEST(RecentFileListTest, OddNamesComeBackAsTheyWereOrAreNotTaken) {
    test::TempDir dir;
    const Paths kept = {"/lists/a\rb.txt", "/lists/\xff\x83\x65.txt", "/lists/ x .txt", "'/lists/q.txt'"};
    RecentFileList recent(dir.File("Zandel.ini"));
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        recent.Add(*it);
    }
    recent.Add("/lists/a\nb.txt");
    recent.Add("/" + std::string(259, 'l'));
    ASSERT_EQ(recent.Entries(), kept);
    ASSERT_TRUE(recent.Save());
    RecentFileList reread(dir.File("Zandel.ini"));
    reread.Load();
    EXPECT_EQ(reread.Entries(), kept);
}

TEST(RecentFileListTest, GapsAndRepeatsInTheFileArePassedOver) {
    test::TempDir dir;
    dir.Write("Zandel.ini", "[Recent File List]\nFile1=/a.txt\nFile2=\nFile3=/a.txt\nFile4=/b.txt\nFile5=/c.txt\n");
    RecentFileList recent(dir.File("Zandel.ini"));
    recent.Load();
    EXPECT_EQ(recent.Entries(), (Paths{"/a.txt", "/b.txt"}));
}

// The form it was found in: "File2=http://alice:s3cretPW@..." as an older version wrote it. The menu never shows
// the login and the next save leaves it out; a URL added now is kept without one too.
TEST(RecentFileListTest, AUrlsLoginIsNeitherShownNorWritten) {
    test::TempDir dir;
    dir.Write("Zandel.ini",
              "[Recent File List]\r\nFile1=/a.txt\r\nFile2=http://alice:s3cretPW@127.0.0.1:21000/l.txt\r\n");
    RecentFileList recent(dir.File("Zandel.ini"));
    recent.Load();
    recent.Add("https://bob@127.0.0.1:21001/user@x.txt");
    EXPECT_EQ(recent.Entries(),
              (Paths{"https://127.0.0.1:21001/user@x.txt", "/a.txt", "http://127.0.0.1:21000/l.txt"}));
    ASSERT_TRUE(recent.Save());
    EXPECT_EQ(dir.Read("Zandel.ini"), "[Recent File List]\r\nFile1=https://127.0.0.1:21001/user@x.txt\r\n"
                                      "File2=/a.txt\r\nFile3=http://127.0.0.1:21000/l.txt\r\n");
}

// The list lies in the settings folder: in one of another user the list is neither read nor written, even where
// its file is root's and the folder open to all.
TEST(RecentFileListTest, ASettingsFolderOfAnotherUserIsLeftAlone) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a folder to another user";
    }
    test::TempDir dir;
    const std::string theirs = test::MakeOwned(dir.File("Zandel/"), "", test::OtherUserUid(), 0777);
    const std::string planted = "[Recent File List]\r\nFile1=/planted.txt\r\n";
    dir.Write("Zandel/Zandel.ini", planted);
    RecentFileList recent(theirs + "/Zandel.ini");
    recent.Load();
    EXPECT_TRUE(recent.Entries().empty());
    recent.Add("/mine.txt");
    EXPECT_FALSE(recent.Save());
    EXPECT_EQ(dir.Read("Zandel/Zandel.ini"), planted);
}

} // namespace
} // namespace zandel
