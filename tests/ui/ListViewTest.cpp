#include <memory>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include "core/frame/CommandIds.h"
#include "core/util/Texts.h"
#include "core/list/ProxyListDocument.h"
#include "support/FakeDocumentHost.h"
#include "support/TempDir.h"
#include "ui/UiTestSupport.h"
#include "ui/list/ListRows.h"
#include "ui/list/ProxyListView.h"
#include "ui/support/FakeListViewHost.h"
#include "ui/support/ListRig.h"
#include "ui/util/MessageBoxService.h"

namespace zandel {
namespace {

using test::AddressOf;
using ui::ProxyListView;
using Rows = std::vector<int>;

class ListViewTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::ListRig> m_rig;

    std::vector<std::string> Column(int column) const {
        std::vector<std::string> texts;
        for (int row = 0; row < m_rig->view->Rows().RowCount(); ++row) {
            texts.push_back(m_rig->view->Rows().GetCellText(row, column));
        }
        return texts;
    }
    void ClickHeader(int column) {
        QHeaderView* header = m_rig->view->header();
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
    void Drop(const QStringList& paths) {
        QList<QUrl> urls;
        for (const QString& path : paths) {
            urls << QUrl::fromLocalFile(path);
        }
        QMimeData mime;
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_rig->view->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_rig->view->viewport(), &drop);
    }
    // Return in the edit box; the list takes the text once the box has gone.
    void SubmitEdit() {
        KeyOnEditBox(Qt::Key_Return);
        QTRY_VERIFY(m_rig->view->EditBox() == nullptr);
    }
    // A QTest key press on the edit box, the way the user types into it.
    void KeyOnEditBox(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QLineEdit* box = m_rig->view->EditBox();
        QVERIFY(box != nullptr);
        QTest::keyClick(box, key, modifiers);
    }

private Q_SLOTS:
    void init() {
        m_rig = std::make_unique<test::ListRig>();
        QVERIFY(QTest::qWaitForWindowExposed(m_rig->view.get()));
    }

    void cleanup() {
        QGuiApplication::clipboard()->clear();
        m_rig.reset();
    }

    void addOpensAnUncheckedRowAndAnEmptiedEditKeepsIt() {
        QVERIFY(m_rig->view->OnCommand(cmd::kAddAtEnd));
        QCOMPARE(m_rig->view->Rows().RowCount(), 1);
        QCOMPARE(m_rig->view->Rows().GetRow(0).cells,
                 (std::array<std::string, kColumnCount>{"0.0.0.0:0", "---", "--:---", "----/--/--(-:-:-)", "---"}));
        QCOMPARE(m_rig->view->Rows().GetRowImage(0), int(StatusUnchecked));
        QVERIFY(m_rig->doc->IsModified());
        QVERIFY(m_rig->host->countUpdates > 0);

        QLineEdit* box = m_rig->view->EditBox();
        QVERIFY(box != nullptr);
        QCOMPARE(box->text(), QStringLiteral("0.0.0.0:0"));
        box->clear();
        SubmitEdit();
        QCOMPARE(m_rig->view->Rows().GetCellText(0, 0), std::string("0.0.0.0:0"));
    }

    void aFullListRefusesNewRows() {
        m_rig->Fill(MaxListRows);
        m_rig->Select({10});
        m_rig->view->OnCommand(cmd::kInsert);
        m_rig->view->OnCommand(cmd::kAddAtEnd);
        QCOMPARE(m_rig->view->Rows().RowCount(), MaxListRows);
        QVERIFY(m_rig->view->EditBox() == nullptr);
        QVERIFY(!m_rig->doc->IsModified());
        QCOMPARE(m_rig->messages.Boxes().size(), std::size_t(2));
        QCOMPARE(m_rig->messages.Boxes()[1].text, std::string(texts::kRowLimit));
    }

    void deleteKeyAsksBeforeDeleting_data() {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }
    void deleteKeyAsksBeforeDeleting() {
        QFETCH(bool, confirm);
        m_rig->Fill(MaxListRows);
        m_rig->Select({3, 200, 700});
        m_rig->messages.QueueAnswer(confirm ? MbResult::Ok : MbResult::Cancel);
        m_rig->view->setFocus();
        QTest::keyClick(m_rig->view.get(), Qt::Key_Delete);

        // Through the main window's dispatcher, as every key of a command goes.
        QCOMPARE(m_rig->host->keyCommands, std::vector<int>{cmd::kDelete});
        QCOMPARE(m_rig->messages.Boxes().size(), std::size_t(1));
        QCOMPARE(m_rig->messages.Boxes()[0].text, std::string("選択されたアドレスを削除しますか？"));
        QCOMPARE(m_rig->messages.Boxes()[0].buttons, MbButtons::OkCancel);
        QCOMPARE(m_rig->view->Rows().RowCount(), confirm ? MaxListRows - 3 : MaxListRows);
        std::vector<std::string> expected;
        for (int n = 0; n < MaxListRows; ++n) {
            if (!confirm || (n != 3 && n != 200 && n != 700)) {
                expected.push_back(AddressOf(n));
            }
        }
        QVERIFY(Column(0) == expected);
        QCOMPARE(m_rig->doc->IsModified(), confirm);
    }

    void moveUpCarriesTheSelection() {
        m_rig->Fill(10);
        m_rig->Select({2, 3, 7});
        QVERIFY(m_rig->view->OnCommand(cmd::kMoveUp));
        QCOMPARE(m_rig->view->Rows().SelectedRows(MaxListRows), (Rows{1, 2, 6}));
        QCOMPARE(m_rig->view->Rows().GetCellText(1, 0), AddressOf(2));
        QCOMPARE(m_rig->view->Rows().GetCellText(6, 0), AddressOf(7));
        QCOMPARE(m_rig->view->Rows().GetCellText(7, 0), AddressOf(6));
        QVERIFY(m_rig->doc->IsModified());

        m_rig->doc->SetModified(false);
        m_rig->Select({0, 4});
        m_rig->view->OnCommand(cmd::kMoveUp);
        QCOMPARE(m_rig->view->Rows().SelectedRows(MaxListRows), (Rows{0, 4}));
        QCOMPARE(m_rig->view->Rows().GetCellText(0, 0), AddressOf(0));
        QVERIFY(!m_rig->doc->IsModified());
    }

    // Each row command, run through the window, and whether it leaves the document modified.
    void rowCommandsMarkTheDocument_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("modified");
        QTest::addColumn<int>("rows");
        QTest::newRow("edit") << cmd::kEdit << true << 5;
        QTest::newRow("insert") << cmd::kInsert << true << 6;
        QTest::newRow("add") << cmd::kAddAtEnd << true << 6;
        QTest::newRow("delete") << cmd::kDelete << true << 3;
        QTest::newRow("select all") << cmd::kSelectAll << false << 5;
        QTest::newRow("clear results") << cmd::kClearResults << true << 5;
        QTest::newRow("move up") << cmd::kMoveUp << true << 5;
        QTest::newRow("move down") << cmd::kMoveDown << true << 5;
    }
    void rowCommandsMarkTheDocument() {
        QFETCH(int, id);
        QFETCH(bool, modified);
        QFETCH(int, rows);
        m_rig->Fill(5);
        m_rig->Select({1, 2});
        QVERIFY(m_rig->view->OnCommand(id));
        QCOMPARE(m_rig->doc->IsModified(), modified);
        QCOMPARE(m_rig->view->Rows().RowCount(), rows);
        if (id == cmd::kSelectAll) {
            QCOMPARE(m_rig->view->Rows().SelectedRows(MaxListRows), (Rows{0, 1, 2, 3, 4}));
            QCOMPARE(m_rig->view->Rows().SelectionMark(), 4);
        }
        if (id == cmd::kClearResults) {
            QCOMPARE(
                m_rig->view->Rows().GetRow(3).cells,
                (std::array<std::string, kColumnCount>{AddressOf(3), "---", "--:---", "----/--/--(-:-:-)", "---"}));
            QCOMPARE(m_rig->view->Rows().GetRowImage(3), int(StatusUnchecked));
        }
    }

    void headerClicksSortEachColumnItsOwnWay() {
        const std::vector<std::pair<std::string, std::string>> rows = {
            {"9.0.0.1:80", "9.500"}, {"10.0.0.1:80", "12.000"}, {"proxy.b:80", "--:---"}, {"Proxy.A:80", "0.056"}};
        for (const auto& [address, time] : rows) {
            const int row = m_rig->view->Rows().RowCount();
            m_rig->view->Rows().InsertRow(row, address, StatusUnchecked, row);
            m_rig->view->Rows().SetCellText(row, 2, time);
        }
        m_rig->Select({0});

        ClickHeader(2);
        QVERIFY(Column(2) == (std::vector<std::string>{"--:---", "0.056", "9.500", "12.000"}));
        QVERIFY(m_rig->doc->IsModified());
        QCOMPARE(m_rig->view->Rows().SelectedRows(MaxListRows), (Rows{2})); // the selection went along with 9.0.0.1:80
        ClickHeader(2);
        QVERIFY(Column(2) == (std::vector<std::string>{"12.000", "9.500", "0.056", "--:---"}));
        ClickHeader(0);
        QVERIFY(Column(0) == (std::vector<std::string>{"10.0.0.1:80", "9.0.0.1:80", "Proxy.A:80", "proxy.b:80"}));
        ClickHeader(0);
        QVERIFY(Column(0) == (std::vector<std::string>{"proxy.b:80", "Proxy.A:80", "9.0.0.1:80", "10.0.0.1:80"}));
    }

    void editCommandCountsAsAChangeEvenWhenCancelled() {
        m_rig->Fill(3);
        m_rig->doc->SetModified(false);
        m_rig->Select({1});
        QVERIFY(m_rig->view->OnCommand(cmd::kEdit));
        QVERIFY(m_rig->doc->IsModified());
        QLineEdit* box = m_rig->view->EditBox();
        QVERIFY(box != nullptr);
        QCOMPARE(box->text(), QString::fromStdString(AddressOf(1)));
        box->setText(QStringLiteral("other:1"));
        KeyOnEditBox(Qt::Key_Escape);
        QTRY_VERIFY(m_rig->view->EditBox() == nullptr);
        QCOMPARE(m_rig->view->Rows().GetCellText(1, 0), AddressOf(1));
    }

    // The user clicks the label of a selected row: the edit takes the text as typed, and refuses an empty one.
    // A changed address marks the list modified, so that it is not lost at exit without the save question;
    // an edit that changes nothing does not.
    void labelEditTakesTheTextUnchangedAndMarksAChange() {
        m_rig->Fill(3);
        m_rig->ClickRow(1);
        m_rig->ClickRow(1);
        QTRY_VERIFY(m_rig->view->EditBox() != nullptr);
        SubmitEdit();
        QVERIFY(!m_rig->doc->IsModified());

        m_rig->view->BeginEdit(1);
        m_rig->doc->SetModified(false);
        QVERIFY(m_rig->view->EditBox() != nullptr);
        m_rig->view->EditBox()->setText(QStringLiteral("  ﾌﾟﾛｷｼ proxy:8080 # note "));
        SubmitEdit();
        QCOMPARE(m_rig->view->Rows().GetCellText(1, 0), std::string("  ﾌﾟﾛｷｼ proxy:8080 # note "));
        QVERIFY(m_rig->doc->IsModified());

        m_rig->doc->SetModified(false);
        m_rig->view->BeginEdit(1);
        QVERIFY(m_rig->view->EditBox() != nullptr);
        m_rig->view->EditBox()->clear();
        SubmitEdit();
        QCOMPARE(m_rig->view->Rows().GetCellText(1, 0), std::string("  ﾌﾟﾛｷｼ proxy:8080 # note "));
    }

    // After select-all, a click on one of the selected rows (the current one among them too) selects that row alone
    // and edits nothing, as in every list; only a slow second click on it, now the current row, edits its address.
    void aClickOnOneOfSeveralSelectedRowsSelectsItAlone_data() {
        QTest::addColumn<int>("row");
        QTest::newRow("a row in the middle") << 2;
        QTest::newRow("the current row") << 4;
    }
    void aClickOnOneOfSeveralSelectedRowsSelectsItAlone() {
        QFETCH(int, row);
        m_rig->Fill(5);
        QVERIFY(m_rig->view->OnCommand(cmd::kSelectAll));
        QCOMPARE(m_rig->view->Rows().SelectionMark(), 4);
        m_rig->ClickRow(row);
        QCOMPARE(m_rig->view->Rows().SelectedRows(MaxListRows), Rows{row});
        QCOMPARE(m_rig->view->Rows().SelectionMark(), row);
        QVERIFY(!QTest::qWaitFor([this] { return m_rig->view->EditBox() != nullptr; },
                                 QApplication::doubleClickInterval() + 300));

        m_rig->ClickRow(row);
        QTRY_VERIFY(m_rig->view->EditBox() != nullptr);
        QCOMPARE(m_rig->view->EditBox()->text(), QString::fromStdString(AddressOf(row)));
        QCOMPARE(m_rig->view->Rows().SelectedRows(MaxListRows), Rows{row});
    }

    // A Shift-JIS address from a Windows file keeps its bytes through an edit that changes nothing.
    void anUnchangedEditKeepsTheStoredBytes() {
        const std::string shiftJis = "\x83\x76\x83\x8d\x83\x4c\x83\x56:8080";
        m_rig->view->Rows().InsertRow(0, shiftJis, StatusUnchecked, 0);
        QCOMPARE(m_rig->view->CellText(0, 0), QStringLiteral("プロキシ:8080"));
        m_rig->view->BeginEdit(0);
        SubmitEdit();
        QCOMPARE(m_rig->view->Rows().GetCellText(0, 0), shiftJis);
    }

    // A Windows list is CP932 as a whole, also in cells whose bytes would read as UTF-8 ("ﾃｽ" is C3 BD, "ý"),
    // wherever its rows go; a UTF-8 list appended to it and the program's own texts keep theirs.
    void eachFileIsDecodedAsAWhole() {
        test::TempDir dir;
        const std::string windows = dir.Write("windows.txt", "\xc3\xbd:80\r\n\x83\x76\x83\x8d:81 \xc3\xbd\r\n");
        const std::string utf8 = dir.Write("utf8.txt", "\xc3\xbd.example:82\n");
        QVERIFY(m_rig->doc->OpenListFile(windows, OpenReplace));
        QVERIFY(m_rig->doc->OpenListFile(utf8, OpenAppend));
        const auto shown = [this](int row, int column) { return m_rig->view->CellText(row, column); };
        QCOMPARE(shown(0, 0), QStringLiteral("ﾃｽ:80"));
        QCOMPARE(shown(1, 0), QStringLiteral("プロ:81"));
        QCOMPARE(shown(1, 1), QStringLiteral("ﾃｽ"));
        QCOMPARE(shown(2, 0), QStringLiteral("ý.example:82"));

        m_rig->Select({0});
        QVERIFY(m_rig->view->OnCommand(cmd::kMoveDown));
        QCOMPARE(shown(1, 0), QStringLiteral("ﾃｽ:80"));
        ClickHeader(0);
        QCOMPARE(shown(2, 0), QStringLiteral("ﾃｽ:80"));
        QCOMPARE(m_rig->view->Rows().GetCellText(2, 0), std::string("\xc3\xbd:80"));
        QCOMPARE(shown(1, 0), QStringLiteral("ý.example:82"));

        m_rig->view->Rows().SetCellText(2, 1, "ﾁｪｯｸ中…");
        m_rig->view->Rows().SetCellText(2, 0, "\xc3\xbd:80");
        QCOMPARE(shown(2, 1), QStringLiteral("ﾁｪｯｸ中…"));
        QCOMPARE(shown(2, 0), QStringLiteral("ﾃｽ:80"));
    }

    void editingSwitchedOffClosesTheEditAndRefusesNewOnes() {
        m_rig->Fill(3);
        m_rig->Select({0});
        m_rig->view->BeginEdit(0);
        m_rig->view->EditBox()->setText(QStringLiteral("typed:1"));
        m_rig->view->SetLabelEditing(false);
        QTRY_VERIFY(m_rig->view->EditBox() == nullptr);
        QCOMPARE(m_rig->view->Rows().GetCellText(0, 0), std::string("typed:1"));

        m_rig->view->BeginEdit(0);
        QVERIFY(m_rig->view->EditBox() == nullptr);
        m_rig->view->setFocus();
        QTest::keyClick(m_rig->view.get(), Qt::Key_F2);
        QVERIFY(m_rig->view->EditBox() == nullptr);
        m_rig->view->SetLabelEditing(true);
        m_rig->view->BeginEdit(0);
        QVERIFY(m_rig->view->EditBox() != nullptr);
    }

    void pasteTakesTheFirstLineAsTheWholeText_data() {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("expected");
        QTest::newRow("CR LF") << QStringLiteral("1.2.3.4:8080\r\nsecond:1") << QStringLiteral("1.2.3.4:8080");
        QTest::newRow("LF") << QStringLiteral("5.6.7.8:3128\nx") << QStringLiteral("5.6.7.8:3128");
        QTest::newRow("CR") << QStringLiteral("a:1\rb:2") << QStringLiteral("a:1");
        // An address holds a long login entry whole, and one byte more, which marks a line too long to check.
        QTest::newRow("1025 bytes") << QString(1100, QLatin1Char('a')) << QString(1025, QLatin1Char('a'));
        // 341 characters of three bytes are 1023 bytes: a character is never split.
        QTest::newRow("whole characters") << QString(400, QChar(0x3042)) << QString(341, QChar(0x3042));
    }
    void pasteTakesTheFirstLineAsTheWholeText() {
        QFETCH(QString, clipboard);
        QFETCH(QString, expected);
        m_rig->Fill(2);
        m_rig->Select({1});
        m_rig->view->OnCommand(cmd::kEdit);
        m_rig->view->EditBox()->setText(QStringLiteral("typed"));
        QGuiApplication::clipboard()->setText(clipboard);
        KeyOnEditBox(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(m_rig->view->EditBox()->text(), expected);
        SubmitEdit();
        QCOMPARE(QString::fromStdString(m_rig->view->Rows().GetCellText(1, 0)), expected);
    }

    void pasteAndCopyWithoutAnEditChangeNothing() {
        m_rig->Fill(2);
        m_rig->Select({0});
        QGuiApplication::clipboard()->setText(QStringLiteral("9.9.9.9:9\nx"));
        QVERIFY(m_rig->view->OnCommand(cmd::kEditPaste));
        QVERIFY(m_rig->view->OnCommand(cmd::kEditCopy));
        QCOMPARE(m_rig->view->Rows().GetCellText(0, 0), AddressOf(0));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("9.9.9.9:9\nx"));
        QVERIFY(!m_rig->doc->IsModified());
    }

    void copyPutsTheWholeTextOnAnEmptyClipboard() {
        m_rig->Fill(2);
        m_rig->Select({1});
        QGuiApplication::clipboard()->clear();
        m_rig->view->OnCommand(cmd::kEdit);
        m_rig->view->EditBox()->setSelection(0, 4); // copy takes the whole text, not the selection
        KeyOnEditBox(Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromStdString(AddressOf(1)));
    }

    void droppedFilesAreAppendedAndTheLastGoodOneNamesTheDocument() {
        test::TempDir dir;
        const std::string first = dir.Write("first.txt", "1.1.1.1:1\r\n1.1.1.2:2 NG --:--- x\r\n");
        const std::string second = dir.Write("second.TXT", "# comment\n2.2.2.2:2\n");
        const std::string other = dir.Write("other.csv", "3.3.3.3:3\n");
        m_rig->Fill(10);
        m_rig->doc->SetModified(false);

        Drop({QString::fromStdString(first), QString::fromStdString(second), QString::fromStdString(other)});
        QCOMPARE(m_rig->view->Rows().RowCount(), 13);
        QCOMPARE(m_rig->view->Rows().GetCellText(9, 0), AddressOf(9));
        QCOMPARE(m_rig->view->Rows().GetCellText(10, 0), std::string("1.1.1.1:1"));
        QCOMPARE(m_rig->view->Rows().GetRowImage(11), int(StatusNG));
        QCOMPARE(m_rig->view->Rows().GetCellText(12, 0), std::string("2.2.2.2:2"));
        QCOMPARE(m_rig->doc->Title(), std::string("second.TXT"));
        QCOMPARE(m_rig->doc->PathName(), second);
        QVERIFY(m_rig->doc->IsModified());
        QCOMPARE(m_rig->doc->m_openMode, int(OpenReplace));
        QCOMPARE(m_rig->messages.Boxes().size(), std::size_t(1));
        QCOMPARE(m_rig->messages.Boxes()[0].text, std::string(texts::kBadListFormat));
    }

    void aRefusedDropStillMarksTheDocument() {
        test::TempDir dir;
        const std::string other = dir.Write("list.dat", "3.3.3.3:3\n");
        m_rig->Fill(2);
        m_rig->doc->SetModified(false);
        Drop({QString::fromStdString(other)});
        QCOMPARE(m_rig->view->Rows().RowCount(), 2);
        QVERIFY(m_rig->doc->IsModified());
        QCOMPARE(m_rig->messages.Boxes().size(), std::size_t(1));
    }

    // Without the HTTPS step the list shows the four columns it always has.
    void httpsColumnShowsOnlyWithTheStep() {
        QVERIFY(m_rig->view->isColumnHidden(kHttpsColumn));
        m_rig->settings.HttpsCheckOn = true;
        m_rig->view->ShowHttpsColumn();
        QVERIFY(!m_rig->view->isColumnHidden(kHttpsColumn));
    }

    // The kind column shows while a row names its kind by a scheme or detection is on, follows edits and
    // removals, and sorts by kind (a view that never looked again would keep showing it, or never show it).
    void kindColumnFollowsTheSchemesInTheList() {
        m_rig->Fill(2);
        QTRY_VERIFY(m_rig->view->isColumnHidden(kKindColumn));
        m_rig->view->Rows().SetCellText(1, 0, "socks5://u:pw@127.0.0.1:1080");
        QTRY_VERIFY(!m_rig->view->isColumnHidden(kKindColumn));
        QCOMPARE(m_rig->view->CellText(1, kKindColumn), QStringLiteral("socks5"));
        QCOMPARE(m_rig->view->CellText(0, kKindColumn), QStringLiteral("http"));
        ClickHeader(kKindColumn);
        QTRY_COMPARE(Column(0).back(), std::string("socks5://u:pw@127.0.0.1:1080"));
        ClickHeader(kKindColumn);
        QTRY_COMPARE(Column(0).front(), std::string("socks5://u:pw@127.0.0.1:1080"));
        m_rig->view->Rows().SetCellText(0, 0, AddressOf(0));
        QTRY_VERIFY(m_rig->view->isColumnHidden(kKindColumn));
        m_rig->settings.DetectProxyType = true;
        m_rig->view->ShowKindColumn();
        QVERIFY(!m_rig->view->isColumnHidden(kKindColumn));
    }

    // A scheme form is read whole without widening the column by hand, until the user sizes it.
    void addressColumnFitsTheLongestAddressInView() {
        m_rig->Fill(2);
        const int before = m_rig->view->columnWidth(0);
        const QString longest = QStringLiteral("socks5://user:secret@proxy-17.example.net:23000");
        m_rig->view->Rows().SetCellText(1, 0, longest.toStdString());
        QTRY_VERIFY(m_rig->view->columnWidth(0) > m_rig->view->fontMetrics().horizontalAdvance(longest));
        m_rig->view->Rows().SetCellText(1, 0, AddressOf(1));
        QCoreApplication::processEvents();
        QVERIFY(m_rig->view->columnWidth(0) > before); // never narrower under the user's eyes
        m_rig->view->header()->resizeSection(0, before);
        m_rig->view->Rows().SetCellText(0, 0, longest.toStdString() + "0");
        QCoreApplication::processEvents();
        QCOMPARE(m_rig->view->columnWidth(0), before);
        // The user's width is the next window's, which no longer fits itself either.
        QCOMPARE(m_rig->settings.AddressColumnWidth, before);
        m_rig->settings.AddressColumnWidth = before + 7;
        test::FakeListViewHost otherHost(m_rig->settings);
        const std::unique_ptr<ui::ProxyListView> next = otherHost.MakeView(m_rig->settings);
        QCOMPARE(next->columnWidth(0), before + 7);
        next->Rows().InsertRow(0, longest.toStdString(), StatusUnchecked, 0);
        QCoreApplication::processEvents();
        QCOMPARE(next->columnWidth(0), before + 7);
        // A view not shown yet (a list named on the command line) measures only what its viewport could hold:
        // measuring every row made each batch of a long read slower than the last.
        AppSettings fresh = m_rig->settings;
        fresh.AddressColumnWidth = 0;
        const std::unique_ptr<ui::ProxyListView> unshown = otherHost.MakeView(fresh);
        unshown->resize(0, 0); // as inside a main window not laid out yet
        std::vector<ProxyRow> rows(3000);
        for (ProxyRow& row : rows) {
            row.cells[0] = AddressOf(0);
        }
        rows.back().cells[0] = longest.toStdString();
        unshown->Rows().AppendRows(rows);
        QCoreApplication::processEvents();
        QVERIFY(unshown->columnWidth(0) < unshown->fontMetrics().horizontalAdvance(longest));
    }

    void commandsOfTheMainWindowAreNotTheLists() {
        for (int id : {cmd::kHideToTray, cmd::kAlwaysOnTop, cmd::kSettings}) {
            QVERIFY(!m_rig->view->OnCommand(id));
        }
        QVERIFY(m_rig->host->dispatchedCommands.empty());
    }
};

} // namespace
} // namespace zandel

QTEST_MAIN(zandel::ListViewTest)
#include "ListViewTest.moc"
