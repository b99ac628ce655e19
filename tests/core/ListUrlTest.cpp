#include "core/frame/ListUrl.h"

#include <gtest/gtest.h>

namespace zandel {
namespace {

// The title is what Save As offers as the file's name, so it must be a name and never carry a password.
TEST(ListUrlTest, TitleIsTheLastPathPartElseTheHost) {
    const struct {
        const char* url;
        const char* title;
    } cases[] = {
        {"https://host.example/lists/http.txt", "http.txt"},
        {"https://host.example/raw?file=a/b.txt#top", "raw"},
        {"https://host.example/dir/", "host.example"},
        {"http://user:secret@host.example:8080", "host.example:8080"},
        {"http://user:secret@host.example/?x=/y", "host.example"},
        {"HTTP://[::1]:28000/p/list", "list"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ListUrlTitle(c.url), c.title) << c.url;
    }
}

TEST(ListUrlTest, ShownUrlLeavesTheLoginOut) {
    const struct {
        const char* url;
        const char* shown;
    } cases[] = {
        {"https://user:secret@host/list.txt", "https://host/list.txt"},
        {"https://user@host/list.txt", "https://host/list.txt"},
        {"https://host:8443/a@b:c", "https://host:8443/a@b:c"}, // an "@" in the path is no login
        {"http://u:p@ss@host/", "http://host/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShownUrl(c.url), c.shown) << c.url;
    }
    const FetchResult failed{false, {}, "refused", 0, FetchFailure::Connect, {}, 0};
    EXPECT_EQ(FetchFailureMessage("http://u:pw@127.0.0.1:28000/l.txt", failed).find("pw"), std::string::npos);
}

// A refused redirect is named as the redirect it is, never as if the URL typed were wrong; a deadline says its time.
TEST(ListUrlTest, FailureMessagesNameWhatWentWrong) {
    const std::string typed = "http://u:pw@127.0.0.1:28000/l.txt";
    const struct {
        FetchResult result;
        const char* says;
    } cases[] = {
        {{false, {}, {}, 302, FetchFailure::NotHttp, "file:///etc/passwd", 0}, "file:///etc/passwd へﾘﾀﾞｲﾚｸﾄ"},
        {{false, {}, {}, 0, FetchFailure::LocalRedirect, "http://u:pw@[::1]:631/", 0}, "http://[::1]:631/ へﾘﾀﾞｲﾚｸﾄ"},
        {{false, {}, {}, 200, FetchFailure::Deadline, {}, 60}, "60 秒以内に終わらなかった"},
    };
    for (const auto& c : cases) {
        const std::string message = FetchFailureMessage(typed, c.result);
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
        EXPECT_EQ(message.find("pw"), std::string::npos) << message;
        EXPECT_EQ(message.find(NotListUrlMessage(typed)), std::string::npos) << message;
    }
}

} // namespace
} // namespace zandel
