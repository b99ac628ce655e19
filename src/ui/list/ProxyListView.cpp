#include "ui/list/ProxyListView.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include <QColor>
#include <QHeaderView>
#include <QPalette>
#include <QTimer>

#include "core/settings/AppSettings.h"
#include "core/settings/SettingsTable.h"
#include "core/frame/CommandIds.h"
#include "core/history/HistoryColumns.h"
#include "core/history/HistoryRecorder.h"
#include "core/history/HistoryStore.h"
#include "core/list/ListCommands.h"
#include "core/list/ProxyListDocument.h"
#include "core/list/ProxyRow.h"
#include "core/util/Text.h"
#include "core/proxy/ProxyBarCommands.h"
#include "ui/list/AddressEditDelegate.h"
#include "ui/list/HistoryLoader.h"
#include "ui/list/ListModel.h"
#include "ui/list/ListRows.h"
#include "ui/list/ListViewHost.h"
#include "ui/util/MessageBoxService.h"
#include "ui/util/TextCodec.h"

namespace zandel::ui {

namespace {

struct Column {
    const char* title;
    int width;
    const char* widest; // the widest text the column usually holds
};
constexpr Column kColumns[kFirstSiteColumn] = {
    {"Proxyサーバ名/ポート番号", 180, "255.255.255.255:65535"},
    {"結果", 100, "Non-Anonymous"},
    {"レスポンスタイム(秒)", 120, "00.000"},
    {"チェック日時", 130, "0000/00/00(00:00:00)"},
    {"HTTPS", 60, "MITM"},
    {"種類", 60, "socks5h"},
    {"稼働率", 60, "100%"},
    {"中央値(秒)", 70, "00.000"},
    {"国", 120, "JP Japan"},
    {"AS", 200, "AS16509 Amazon.com, Inc. [DC]"},
};
// Each site's column, titled by its site.
constexpr Column kSiteColumnSpec = {"", 100, "keyword-missing"};
// The palette's colour for a selection in a window in the background, unless it would vanish into the list's own
// blue or look like the active selection: then a slate grey that does neither.
QColor InactiveSelectionColour(const QPalette& palette) {
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 90;
    };
    const QColor inactive = palette.color(QPalette::Inactive, QPalette::Highlight);
    if (near(inactive, QColor(16, 83, 143)) || near(inactive, palette.color(QPalette::Active, QPalette::Highlight))) {
        return {100, 112, 128};
    }
    return inactive;
}

// Room around a cell's text: margins, the grid line and, in the address column, the status image.
constexpr int kCellPadding = 16;
constexpr int kImageRoom = 20;

} // namespace

ProxyListView::ProxyListView(AppSettings& settings, ICheckHost& runWindows, QWidget* parent)
    : QTreeView(parent), m_settings(settings) {
    setObjectName(QStringLiteral("proxyList"));
    QStringList titles;
    for (int column = 0; column < kShownColumnCount; ++column) {
        titles << QString::fromUtf8(column < kFirstSiteColumn ? kColumns[column].title : kSiteColumnSpec.title);
    }
    m_model = new ListModel(titles, this);
    setModel(m_model);
    m_rows = std::make_unique<ListRows>(*this, *m_model);
    // The widths of the Windows list, widened where this desktop's fonts need more room for a full title or
    // cell (a check time cut short loses its seconds).
    for (int column = 0; column < kShownColumnCount; ++column) {
        const Column& spec = column < kFirstSiteColumn ? kColumns[column] : kSiteColumnSpec;
        const int title = header()->fontMetrics().horizontalAdvance(QString::fromUtf8(spec.title));
        const int widest =
            fontMetrics().horizontalAdvance(QString::fromUtf8(spec.widest)) + (column == 0 ? kImageRoom : 0);
        setColumnWidth(column, std::max(spec.width, std::max(title, widest) + kCellPadding));
    }
    // The list sorts itself on a header click, by its own comparison. Switching the control's sorting off
    // also makes the headers unclickable, so that comes first.
    setSortingEnabled(false);
    header()->setSectionsMovable(true);
    header()->setSectionsClickable(true);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header()->setStretchLastSection(false);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setIconSize(QSize(16, 16));
    connect(header(), &QHeaderView::sectionClicked, this, [this](int column) { OnHeaderClick(column); });
    connect(header(), &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        // The user's width is kept for the next start.
        if (column == 0 && !m_fittingAddress) {
            m_addressSized = true;
            m_settings.AddressColumnWidth = width;
        }
    });
    if (m_settings.AddressColumnWidth > 0) {
        setColumnWidth(0, m_settings.AddressColumnWidth);
        m_addressSized = true;
    }
    // The count of selected rows is taken again only after something may have changed it.
    const auto recount = [this] { m_rows->Recount(); };
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, recount);
    connect(model(), &QAbstractItemModel::rowsInserted, this, recount);
    connect(model(), &QAbstractItemModel::rowsRemoved, this, recount);
    connect(model(), &QAbstractItemModel::modelReset, this, recount);
    connect(model(), &QAbstractItemModel::layoutChanged, this, recount);
    // Whether the kind column shows is looked at again once per turn after addresses changed, however many did.
    m_kindColumnCheck = new QTimer(this);
    m_kindColumnCheck->setSingleShot(true);
    m_kindColumnCheck->setInterval(0);
    connect(m_kindColumnCheck, &QTimer::timeout, this, [this] {
        ShowKindColumn();
        FitAddressColumn();
        FillHistoryColumns();
        // A list opened (or rows added) finds the figures as the file has them now.
        ReloadHistoryIfChanged();
    });
    const auto kindCheck = [this] { m_kindColumnCheck->start(); };
    connect(model(), &QAbstractItemModel::rowsInserted, this, kindCheck);
    connect(model(), &QAbstractItemModel::rowsRemoved, this, kindCheck);
    connect(model(), &QAbstractItemModel::modelReset, this, kindCheck);
    connect(m_model, &ListModel::cellsChanged, this, [this](int firstColumn, int lastColumn) {
        if (firstColumn == 0) {
            m_kindColumnCheck->start();
        }
        // A result cell changed: a row began or ended. Looked at a few times a second, not per row.
        if (m_settings.FollowRun && firstColumn <= 1 && lastColumn >= 1 && !m_followCheck->isActive()) {
            m_followCheck->start();
        }
    });
    m_model->SetRowsInView([this] { return RowsInView(); });
    m_followCheck = new QTimer(this);
    m_followCheck->setSingleShot(true);
    m_followCheck->setInterval(100);
    connect(m_followCheck, &QTimer::timeout, this, [this] { FollowRun(); });

    BindCommands();

    AddressEditDelegate::Handlers handlers;
    handlers.commit = [this](int row, const QString& text) { CommitEdit(row, text); };
    handlers.copy = [this] { Copy(); };
    handlers.paste = [this] { Paste(); };
    m_delegate = new AddressEditDelegate(std::move(handlers), this);
    setItemDelegate(m_delegate);
    WireFilter();

    // White on the list's dark blue, with grid lines between the cells. The selection stays in sight, in a colour
    // of its own, while the focus is elsewhere (the proxy bar, a menu, a message box in front): the rows a command
    // will take are the ones shown.
    setStyleSheet(
        QStringLiteral(
            "QTreeView { color: #ffffff; background-color: rgb(16,83,143); alternate-background-color: "
            "rgb(16,83,143);"
            " selection-background-color: palette(highlight); selection-color: palette(highlighted-text); }"
            "QTreeView::item { border-right: 1px solid rgb(60,120,175); border-bottom: 1px solid rgb(60,120,175); }"
            "QTreeView::item:selected { background-color: palette(highlight); color: palette(highlighted-text); }"
            "QTreeView::item:selected:!active { background-color: %1; color: #ffffff; }")
            .arg(InactiveSelectionColour(palette()).name()));

    m_timeoutTimer = new QTimer(this);
    m_timeoutTimer->setObjectName(QStringLiteral("timeoutTimer"));
    connect(m_timeoutTimer, &QTimer::timeout, this, [this] {
        if (m_engine && m_onTimeout) {
            m_onTimeout();
        }
    });

    m_commands = std::make_unique<ListCommands>(*m_rows, MessageBoxService::Instance());
    m_proxyCommands = std::make_unique<ProxyBarCommands>(
        *m_rows, m_settings, [this] { return m_host != nullptr ? m_host->ProxyBar() : nullptr; });
    m_engine = std::make_unique<CheckEngine>(m_settings, *m_rows, runWindows, static_cast<ITimeoutTimer&>(*this),
                                             MessageBoxService::Instance());
    m_probeReady = m_engine->Initialize();
    ApplyRowLimit();
    TrustExtraCa();
    RecordPlaces();
    RecordHistory();
    ShowHttpsColumn();
    ShowKindColumn();
    ShowHistoryColumns();
    ShowPlaceColumns();
    TakeSites(false);
    viewport()->setAcceptDrops(m_probeReady);
}

ProxyListView::~ProxyListView() {
    Shutdown();
    // The base classes clear the items after this object is gone: their signals must no longer reach it.
    disconnect(selectionModel(), nullptr, this, nullptr);
    disconnect(model(), nullptr, this, nullptr);
    disconnect(m_delegate, nullptr, this, nullptr);
}

void ProxyListView::SetHost(IListViewHost* host) {
    m_host = host;
}

void ProxyListView::SetDocument(ProxyListDocument* document) {
    m_document = document;
    if (m_document != nullptr) {
        m_document->SetExportPlaces([this] { return PlacesForExport(); });
        m_document->SetExportSites([this] { return SitesForExport(); });
    }
    ApplyRowLimit();
}

void ProxyListView::ApplyRowLimit() {
    static_assert(kListRowsDefault == MaxListRows);
    const int rows = BoundsOf(&AppSettings::MaxRows).Holds(m_settings.MaxRows) ? m_settings.MaxRows : MaxListRows;
    m_commands->SetMaxRows(rows);
    if (m_engine) {
        m_engine->SetMaxRows(rows);
    }
    if (m_document != nullptr) {
        m_document->m_maxRows = rows;
    }
}

void ProxyListView::BindCommands() {
    m_commandBindings.Bind(cmd::kEdit, [this] { Follow(m_commands->Edit()); });
    m_commandBindings.Bind(cmd::kInsert, [this] { Follow(m_commands->InsertAtMark()); });
    m_commandBindings.Bind(cmd::kAddAtEnd, [this] { Follow(m_commands->AddAtEnd()); });
    m_commandBindings.Bind(cmd::kDelete, [this] { Follow(m_commands->DeleteSelected()); });
    m_commandBindings.Bind(cmd::kSelectAll, [this] { Follow(m_commands->SelectAll()); });
    m_commandBindings.Bind(cmd::kSelectLive, [this] { Follow(m_commands->SelectLive()); });
    m_commandBindings.Bind(cmd::kSelectNg, [this] { Follow(m_commands->SelectNg()); });
    m_commandBindings.Bind(cmd::kDeleteNg, [this] { Follow(m_commands->DeleteNg()); });
    m_commandBindings.Bind(cmd::kClearResults, [this] { Follow(m_commands->ClearResults()); });
    m_commandBindings.Bind(cmd::kMoveUp, [this] { Follow(m_commands->MoveUp()); });
    m_commandBindings.Bind(cmd::kMoveDown, [this] { Follow(m_commands->MoveDown()); });
    m_commandBindings.Bind(cmd::kStartCheck, [this] { StartCheck(); });
    m_commandBindings.Bind(cmd::kStopCheck, [this] {
        if (m_rows->RowCount() > 0 && m_rows->SelectionMark() >= 0) {
            StopCheck();
        }
    });
    m_commandBindings.Bind(cmd::kSkipCheck, [this] {
        if (m_rows->RowCount() > 0) {
            SkipCheck();
        }
    });
    m_commandBindings.Bind(cmd::kChangeProxy, [this] { m_proxyCommands->ChangeProxy(); });
    m_commandBindings.Bind(cmd::kProxyOnOff, [this] { m_proxyCommands->ToggleProxy(); });
    m_commandBindings.Bind(cmd::kProxyOff, [this] { m_proxyCommands->ProxyOff(); });
    m_commandBindings.Bind(cmd::kEditCopy, [this] { Copy(); });
    m_commandBindings.Bind(cmd::kEditPaste, [this] { Paste(); });
    m_commandBindings.Bind(cmd::kCheckHistory, [this] { ShowCheckHistory(); });
    m_commandBindings.Bind(cmd::kHistoryColumns, [this] {
        m_settings.HistoryColumns = !m_settings.HistoryColumns;
        ShowHistoryColumns();
    });
    m_commandBindings.Bind(cmd::kPlaceColumns, [this] {
        m_settings.GeoColumns = !m_settings.GeoColumns;
        ShowPlaceColumns();
    });
    m_commandBindings.Bind(cmd::kSiteColumns, [this] {
        m_settings.SiteColumns = !m_settings.SiteColumns;
        ShowSiteColumns();
    });
}

bool ProxyListView::OnCommand(int id) {
    return m_commandBindings.Run(id);
}

void ProxyListView::Follow(const ListChange& change) {
    // Rows moved or sorted take their shown state along at once; a row opened for editing is looked at after the edit.
    if (change.editRow < 0 && IsFiltered()) {
        ApplyFilter();
    }
    if (change.editRow >= 0) {
        BeginEdit(change.editRow);
    }
    if (const int view = m_model->ViewRow(change.scrollTo); view >= 0) {
        scrollTo(m_model->index(view, 0));
    }
    if (change.updateCounts && m_host != nullptr) {
        m_host->UpdateCounts();
    }
    if (change.markModified && m_document != nullptr) {
        m_document->SetModified(true);
    }
}

// Scheme forms ("socks5://127.2.7.1:2300") are longer than host:port: the address column widens to the longest
// address in view (up to a login and a scheme on an IPv4 address), never narrows, and stops following once the user
// has sized it.
void ProxyListView::FitAddressColumn() {
    const int count = m_model->rowCount();
    if (m_addressSized || count == 0) {
        return;
    }
    const auto [first, last] = RowsInView();
    int widest = 0;
    for (int row = first; row <= last; ++row) {
        widest = std::max(widest, fontMetrics().horizontalAdvance(m_model->Text(m_model->StoreRow(row), 0)));
    }
    // A name of a hundred characters keeps its tip rather than pushing every other column out of sight.
    static const QString kWidestFitted = QStringLiteral("socks5://username:password@255.255.255.255:65535");
    const int wanted = std::min(widest, fontMetrics().horizontalAdvance(kWidestFitted)) + kImageRoom + kCellPadding;
    if (wanted > columnWidth(0)) {
        m_fittingAddress = true;
        setColumnWidth(0, wanted);
        m_fittingAddress = false;
    }
}

QString ProxyListView::CellText(int row, int column) const {
    return row >= 0 && row < m_model->Count() && column >= 0 && column < kShownColumnCount ? m_model->Text(row, column)
                                                                                           : QString();
}

std::pair<int, int> ProxyListView::RowsInView() const {
    const QModelIndex top = indexAt(QPoint(0, 0));
    const QModelIndex bottom = indexAt(QPoint(0, viewport()->height() - 1));
    const int first = top.isValid() ? top.row() : 0;
    if (bottom.isValid()) {
        return {first, bottom.row()};
    }
    // The list ends above the bottom, or the view is not laid out yet (a list named on the command line is read
    // before the window first shows): at most the rows the viewport could hold, never the whole list, which every
    // batch of a long read would otherwise measure again.
    const int rowsItHolds = viewport()->height() / std::max(1, fontMetrics().height()) + 1;
    return {first, std::min(m_model->rowCount() - 1, first + rowsItHolds)};
}

bool ProxyListView::RunActive() const {
    return m_engine && (m_engine->IsRunning() || m_engine->IsCheckBarRunning());
}

} // namespace zandel::ui
