/*
 * Runs the server-selection screen: a table of catalogue sections whose rows each hold
 * kTilesPerRow tiles, where the player toggles servers by name and saves one to three of them.
 * viewDidLoad() reads the catalogue on disk, viewWillAppear() appends the names kept in
 * RZDBManager, and tile taps add or remove names through didClickCity(). Pull-to-refresh downloads
 * on downloadQueue() and hands the body to the main thread. It is then checked, written and parsed
 * on catalogueQueue() and swapped in on the main thread. Saving passes the chosen names, resolved
 * to catalogue records, to the delegate and dismisses the screen.
 */
#include "monitor/ServerListViewController.h"

#include <algorithm>
#include <cmath>

#include "common/RZThemeManager.h"
#include "common/RivoPullToRefreshView.h"
#include "common/UIScrollViewRivoPullToRefresh.h"
#include "monitor/CitysTableViewCell.h"
#include "monitor/RZDBManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Check.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/URLConnection.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"

using platform::BarButtonItem;
using platform::BarButtonItemStyle;
using platform::Color;

namespace {

// Written by storeCatalogue() and read back through ServerCatalogue::parseListFile(), which reads
// the same name in the documents folder.
constexpr const char* kListFile = "serverlist.ini";
// Key of the main bundle's info entry that refreshCateData() reads as the download URL.
constexpr const char* kCatalogueURLKey = "CatalogueURL";
// Seconds passed to the request as its timeout.
constexpr double kDownloadTimeout = 10.0;
// A downloaded catalogue that was accepted and written must be readable again.
static_assert(platform::URLConnection::kMaximumBodySize <= ServerCatalogue::kMaxFileBytes,
              "the catalogue's bound must hold any body the download accepts");

// Returned by reference from serversOfSection() for any section it cannot resolve, so callers
// always get a list to size and index.
const ServerCatalogue::ServerList kNoServers;

// Downloads wait on the network up to their timeout, so they keep off the global queue's short
// work; the downloads of screens opened one after another may still overlap.
const platform::DispatchQueue& downloadQueue() {
    // Never deleted, so the queue stays usable while static objects are torn down at exit.
    static auto* queue = new platform::DispatchQueue("velmora-catdown", 4);
    return *queue;
}

// Checks, writes and parses downloaded catalogues one at a time, in the order they were handed
// over, so the last one handed over is the one left in the file.
const platform::DispatchQueue& catalogueQueue() {
    static auto* queue = new platform::DispatchQueue("velmora-catalog");
    return *queue;
}

}  // namespace

ServerListViewController::ServerListViewController() { declareOutlet("serverListTableView", serverListTableView_); }

// Null while no shared_ptr owns the screen; the handlers below capture its weak or strong form.
std::shared_ptr<ServerListViewController> ServerListViewController::sharedSelf() {
    return std::dynamic_pointer_cast<ServerListViewController>(weak_from_this().lock());
}

std::shared_ptr<RivoPullToRefreshView> ServerListViewController::pullToRefresh() const {
    auto table = serverListTableView();
    return table ? pullToRefreshView(*table) : nullptr;
}

// Set-up

void ServerListViewController::viewDidLoad() {
    VELMORA_CHECK(platform::RunLoop::isMainThread());
    platform::ViewController::viewDidLoad();
    setTitle(std::string("选择服务器"));
    makeBarButtonItems();
    // A missing or unusable file leaves catalogue_ as it was, empty on a fresh screen, so the
    // table shows no sections.
    parseListFile();
    selectedCityArray_.clear();
    if (auto table = serverListTableView()) table->setSeparatorStyle(platform::TableViewCellSeparatorStyle::None);
    attachPullToRefresh();
}

void ServerListViewController::makeBarButtonItems() {
    Color tint = RZThemeManager::shareRZThemeManager().currentThemeColor();
    // The buttons hold the screen weakly, so a tap after the screen is gone does nothing.
    std::weak_ptr<ServerListViewController> weak = sharedSelf();
    auto cancel = std::make_shared<BarButtonItem>("取消", BarButtonItemStyle::Plain, [weak] {
        if (auto self = weak.lock()) self->cancelButtonPressed();
    });
    auto done = std::make_shared<BarButtonItem>("保存", BarButtonItemStyle::Plain, [weak] {
        if (auto self = weak.lock()) self->doneButtonPressed();
    });
    cancel->setTintColor(tint);
    done->setTintColor(tint);
    navigationItem()->setLeftBarButtonItem(cancel);
    navigationItem()->setRightBarButtonItem(done);
}

void ServerListViewController::attachPullToRefresh() {
    auto table = serverListTableView();
    if (!table) return;
    std::weak_ptr<ServerListViewController> weak = sharedSelf();
    // Needs the table outlet; the handler holds the screen weakly like the bar buttons.
    addPullToRefreshWithActionHandler(
        *table,
        [weak] {
            if (auto self = weak.lock()) self->refreshCateData();
        },
        Color::white(1.0f, 1.0f));
    auto header = pullToRefreshView(*table);
    header->setTextColor(Color::lightGrayColor());
    header->setTitle(std::string("下拉更新服务器列表..."), RivoPullToRefreshStateIdle);
    header->setTitle(std::string("释放开始更新..."), RivoPullToRefreshStateTriggered);
    header->setTitle(std::string("加载中..."), RivoPullToRefreshStateLoading);
}

void ServerListViewController::viewWillAppear(bool animated) {
    platform::ViewController::viewWillAppear(animated);
    // Appends stored names in store order; a stored server without a name counts as the empty
    // name.
    for (const auto& server : RZDBManager::shareDBManager().getServerObjList()) {
        selectedCityArray_.push_back(server->serverName().value_or(""));
    }
    if (auto table = serverListTableView()) table->reloadData();
}

void ServerListViewController::parseListFile() {
    VELMORA_CHECK(platform::RunLoop::isMainThread());
    if (auto catalogue = ServerCatalogue::parseListFile()) catalogue_ = std::move(*catalogue);
}

// Table

const ServerCatalogue::ServerList& ServerListViewController::serversOfSection(long section) const {
    // Negative or past-the-end sections, and section names missing from sectionData, give
    // kNoServers.
    if (section < 0 || section >= static_cast<long>(catalogue_.sectionList.size())) return kNoServers;
    auto it = catalogue_.sectionData.find(catalogue_.sectionList[static_cast<size_t>(section)]);
    return it == catalogue_.sectionData.end() ? kNoServers : it->second;
}

bool ServerListViewController::isChosen(const std::string& name) const {
    return std::find(selectedCityArray_.begin(), selectedCityArray_.end(), name) != selectedCityArray_.end();
}

long ServerListViewController::numberOfSectionsInTableView(platform::TableView&) {
    return static_cast<long>(catalogue_.sectionList.size());
}

long ServerListViewController::numberOfRowsInSection(platform::TableView&, long section) {
    auto count = static_cast<long>(serversOfSection(section).size());
    // Rounds up: 7 servers at 3 per row give (7 + 2) / 3 = 3 rows, the last one partly filled.
    return (count + kTilesPerRow - 1) / kTilesPerRow;
}

std::shared_ptr<platform::TableViewCell> ServerListViewController::cellForRowAtIndexPath(
    platform::TableView& tableView, const platform::IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<CitysTableViewCell>(
        tableView.dequeueReusableCellWithIdentifier(CitysTableViewCell::kReuseIdentifier));
    // Without the prototype a plain empty cell is returned, so the table still gets a cell.
    if (!cell) {
        platform::NSLog("%@: no \"%@\" prototype", className(), CitysTableViewCell::kReuseIdentifier);
        return std::make_shared<platform::TableViewCell>();
    }
    const auto& servers = serversOfSection(indexPath.section);
    std::weak_ptr<SelectedCityViewDelegate> self = sharedSelf();
    auto tiles = cell->tiles();
    for (size_t k = 0; k < tiles.size(); ++k) {
        auto& tile = tiles[k];
        if (!tile) continue;
        // Tile k of row r shows server r * kTilesPerRow + k of the section; tiles past the
        // section's end are hidden.
        size_t item = static_cast<size_t>(indexPath.row) * kTilesPerRow + k;
        if (item < servers.size()) {
            std::string name = servers[item]->serverName().value_or("");
            tile->setHidden(false);
            tile->fillContent(name);
            // The look is set from the chosen names, not from the tile's earlier state, since
            // cells are reused.
            tile->setSelectedMode(isChosen(name));
        } else {
            tile->setHidden(true);
        }
        // Set on hidden tiles too, so every tile of a reused cell reports to this screen.
        tile->setDelegate(self);
    }
    cell->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    return cell;
}

std::optional<double> ServerListViewController::heightForRowAtIndexPath(platform::TableView&,
                                                                        const platform::IndexPath&) {
    return kRowHeight;
}

std::optional<double> ServerListViewController::heightForHeaderInSection(platform::TableView&, long) {
    return kHeaderHeight;
}

std::shared_ptr<platform::View> ServerListViewController::viewForHeaderInSection(platform::TableView& tableView,
                                                                                 long section) {
    auto header = platform::View::make(platform::Rect(0, 0, tableView.bounds().width(), kHeaderHeight));
    header->setBackgroundColor(Color::white(0.0f, 0.4f));
    auto label = platform::View::make<platform::Label>(platform::Rect(10, 0, 300, 30));
    if (section >= 0 && section < static_cast<long>(catalogue_.sectionList.size()))
        label->setText(catalogue_.sectionList[static_cast<size_t>(section)]);
    label->setTextColor(RZThemeManager::shareRZThemeManager().currentThemeColor());
    label->setFont(platform::Font::boldSystemFontOfSize(18));
    label->setTextAlignment(platform::TextAlignment::Left);
    label->setBackgroundColor(Color::clearColor());
    header->addSubview(label);
    return header;
}

// Choosing, saving, cancelling

void ServerListViewController::didClickCity(const std::string& name) {
    VELMORA_CHECK(platform::RunLoop::isMainThread());
    if (isChosen(name)) {
        // std::erase removes every copy of the name; adding appends it at the end, so the list
        // keeps the order of choosing.
        std::erase(selectedCityArray_, name);
        platform::NSLog("remove :%@", name);
    } else {
        selectedCityArray_.push_back(name);
        platform::NSLog("add :%@", name);
    }
}

std::vector<std::shared_ptr<ServerObject>> ServerListViewController::chosenServers() const {
    std::vector<std::shared_ptr<ServerObject>> result;
    // A name with no server in the current catalogue is dropped, so the result can be shorter than
    // the chosen names.
    for (const auto& name : selectedCityArray_) {
        if (auto server = catalogue_.serverListArray.firstNamed(name)) result.push_back(std::move(server));
    }
    return result;
}

void ServerListViewController::doneButtonPressed() {
    VELMORA_CHECK(platform::RunLoop::isMainThread());
    size_t count = selectedCityArray_.size();
    // The check counts names, before chosenServers() drops any the catalogue lacks.
    if (count == 0) {
        showAlert("最少得保留一个服务器");
        return;
    }
    if (count >= 4) {
        showAlert("同时监控的服务器数量不得超过3个");
        return;
    }
    // Keeps the screen alive while the delegate runs and the dismissal starts, even if the
    // delegate drops its other references.
    auto keepAlive = sharedSelf();
    if (auto d = delegate_.lock()) d->didAddNewCitys(chosenServers());
    dismissViewControllerAnimated(true);
}

void ServerListViewController::cancelButtonPressed() { dismissViewControllerAnimated(true); }

void ServerListViewController::showAlert(const std::string& message) {
    auto alert = std::make_shared<platform::AlertView>(
        std::string("提示"), message, std::weak_ptr<platform::AlertViewDelegate>(), std::string("确定"));
    alert->show();
}

// Catalogue download

void ServerListViewController::refreshCateData() {
    VELMORA_CHECK(platform::RunLoop::isMainThread());
    auto screen = sharedSelf();
    // Read here so the download block owns its own copy.
    std::string url = platform::Bundle::main().infoString(kCatalogueURLKey);
    // Both times are taken on the main thread, which owns the run loop's clock (tests swap it).
    const double t0 = platform::dateNow();
    // Tests on the manual clock: advancing it waits for the download to hand its result over,
    // so the hand-over delay is measured on a clock that stood still meanwhile.
    platform::RunLoop::main().beginBackgroundWork();
    // The block holds the screen strongly, so it lives until the result is handled even if it is
    // dismissed meanwhile.
    downloadQueue().async([screen = std::move(screen), url = std::move(url), t0]() mutable {
        auto body = reloadCategoryData(url);
        // The screen travels on inside the blocks, so that its last owner lets it go on the
        // main thread, never here.
        platform::DispatchQueue::main().async([screen = std::move(screen), body = std::move(body), t0]() mutable {
            // Measured on the main thread, like t0, so both times come from the same clock.
            const double delay = handOverDelay(t0, platform::dateNow());
            platform::DispatchQueue::main().asyncAfter(delay,
                                                       [screen = std::move(screen), body = std::move(body)]() mutable {
                                                           screen->catalogueDownloadCompletion(std::move(body));
                                                       });
        });
        // Ended only after the main-queue block is queued, so advancing a manual clock finds the
        // hand-over waiting.
        platform::RunLoop::main().endBackgroundWork();
    });
}

std::optional<std::string> ServerListViewController::reloadCategoryData(const std::string& url) {
    // Asks to bypass any local cache so each pull fetches afresh.
    platform::URLRequest request(url, platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, kDownloadTimeout);
    // Whether a body came back is all that counts: neither the status nor the headers are read.
    platform::URLResponse response;
    std::string error;
    // A body or none; the response and error are filled in but not read.
    return platform::URLConnection::sendSynchronousRequest(request, &response, &error);
}

double ServerListViewController::handOverDelay(double t0, double t1) {
    // Compares whole seconds. Times 12.8 and 13.1 give elapsed 1 and no delay; 12.2 and 12.9 give
    // elapsed 0 and a delay of 1, so the result never lands within the second the pull began.
    auto elapsed = static_cast<long long>(std::trunc(t1)) - static_cast<long long>(std::trunc(t0));
    // A clock that went back gives a longer delay: elapsed -2 waits 3 seconds.
    return elapsed <= 0 ? static_cast<double>(1 - elapsed) : 0.0;
}

void ServerListViewController::catalogueDownloadCompletion(std::optional<std::string> body) {
    VELMORA_CHECK(platform::RunLoop::isMainThread());
    // Stopped before either outcome, so the header leaves its loading state on failure too.
    if (auto header = pullToRefresh()) header->stopAnimating();
    if (!body) {
        showAlert("获取最新列表失败,请检查网络");
        return;
    }
    // A large body takes the catalogue queue a second or more; advancing a manual clock waits
    // for it as for the download.
    platform::RunLoop::main().beginBackgroundWork();
    // sharedSelf() is captured here to keep the screen alive until catalogueDidUpdate() runs.
    catalogueQueue().async([screen = sharedSelf(), body = std::move(*body)]() mutable {
        auto update = storeCatalogue(body);
        platform::DispatchQueue::main().async([screen = std::move(screen), update = std::move(update)]() mutable {
            screen->catalogueDidUpdate(std::move(update));
        });
        // Ended after the result is posted to the main queue, as in refreshCateData().
        platform::RunLoop::main().endBackgroundWork();
    });
}

ServerListViewController::CatalogueUpdate ServerListViewController::storeCatalogue(const std::string& body) {
    CatalogueUpdate update;
    update.catalogue = ServerCatalogue::parse(body);
    // A body that parses but yields no server lines is refused like one that fails to parse, and
    // the file is left untouched.
    update.accepted = update.catalogue && !update.catalogue->serverListArray.empty();
    if (!update.accepted) {
        update.catalogue.reset();
        return update;
    }
    // A failed write leaves the old file whole, and the list shows what it holds; otherwise the
    // file holds the body, whose parse is at hand.
    std::string error;
    // Written only after the check, so a refused body never replaces the file.
    if (!platform::FileManager::writeAtomically(platform::FileManager::documentPath(kListFile), body, &error)) {
        platform::NSLog("%@ not written: %@", kListFile, error);
        // If this reparse also fails, the update is accepted but carries no catalogue.
        update.catalogue = ServerCatalogue::parseListFile();
    }
    return update;
}

void ServerListViewController::catalogueDidUpdate(CatalogueUpdate update) {
    VELMORA_CHECK(platform::RunLoop::isMainThread());
    if (!update.accepted) {
        showAlert("获取最新列表失败,请检查网络");
        return;
    }
    // An accepted update without a catalogue keeps the current catalogue_, but the table still
    // reloads and the header still records the time.
    if (update.catalogue) catalogue_ = std::move(*update.catalogue);
    if (auto table = serverListTableView()) table->reloadData();
    // Stamped only on success; failures return early above without touching the date.
    if (auto header = pullToRefresh()) header->setLastUpdateDate(platform::dateNow());
}
