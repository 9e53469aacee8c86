#include "monitor/ServerListViewController.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/foundation/Bundle.h"
#include "monitor/CitysTableViewCell.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/ui/Label.h"
#include "monitor/RZDBManager.h"
#include "common/RZThemeManager.h"
#include "common/RivoPullToRefreshView.h"
#include "platform/foundation/RunLoop.h"
#include "common/UIScrollViewRivoPullToRefresh.h"
#include "platform/net/URLConnection.h"

using platform::BarButtonItem;
using platform::BarButtonItemStyle;
using platform::Color;

namespace {

constexpr const char* kListFile = "serverlist.ini";
constexpr const char* kCatalogueURLKey = "CatalogueURL";
constexpr double kDownloadTimeout = 10.0;
// A downloaded catalogue that was accepted and written must be readable again.
static_assert(platform::URLConnection::kMaximumBodySize <= ServerCatalogue::kMaxFileBytes,
              "the catalogue's bound must hold any body the download accepts");

const ServerCatalogue::ServerList kNoServers;

}  // namespace

ServerListViewController::ServerListViewController() { declareOutlet("serverListTableView", serverListTableView_); }

std::shared_ptr<ServerListViewController> ServerListViewController::sharedSelf() {
    return std::dynamic_pointer_cast<ServerListViewController>(weak_from_this().lock());
}

std::shared_ptr<RivoPullToRefreshView> ServerListViewController::pullToRefresh() const {
    auto table = serverListTableView();
    return table ? pullToRefreshView(*table) : nullptr;
}

// Set-up

void ServerListViewController::viewDidLoad() {
    platform::ViewController::viewDidLoad();
    setTitle(std::string("选择服务器"));
    makeBarButtonItems();
    parseListFile();
    selectedCityArray_.clear();
    if (auto table = serverListTableView()) table->setSeparatorStyle(platform::TableViewCellSeparatorStyle::None);
    attachPullToRefresh();
}

void ServerListViewController::makeBarButtonItems() {
    Color tint = RZThemeManager::shareRZThemeManager().currentThemeColor();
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
    for (const auto& server : RZDBManager::shareDBManager().getServerObjList()) {
        selectedCityArray_.push_back(server->serverName().value_or(""));
    }
    if (auto table = serverListTableView()) table->reloadData();
}

void ServerListViewController::parseListFile() {
    if (auto catalogue = ServerCatalogue::parseListFile()) catalogue_ = std::move(*catalogue);
}

// Table

const ServerCatalogue::ServerList& ServerListViewController::serversOfSection(long section) const {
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
    return (count + kTilesPerRow - 1) / kTilesPerRow;
}

std::shared_ptr<platform::TableViewCell> ServerListViewController::cellForRowAtIndexPath(
    platform::TableView& tableView, const platform::IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<CitysTableViewCell>(
        tableView.dequeueReusableCellWithIdentifier(CitysTableViewCell::kReuseIdentifier));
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
        size_t item = static_cast<size_t>(indexPath.row) * kTilesPerRow + k;
        if (item < servers.size()) {
            std::string name = servers[item]->serverName().value_or("");
            tile->setHidden(false);
            tile->fillContent(name);
            tile->setSelectedMode(isChosen(name));
        } else {
            tile->setHidden(true);
        }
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
    if (isChosen(name)) {
        std::erase(selectedCityArray_, name);
        platform::NSLog("remove :%@", name);
    } else {
        selectedCityArray_.push_back(name);
        platform::NSLog("add :%@", name);
    }
}

std::vector<std::shared_ptr<ServerObject>> ServerListViewController::chosenServers() const {
    std::vector<std::shared_ptr<ServerObject>> result;
    for (const auto& name : selectedCityArray_) {
        if (auto server = catalogue_.serverListArray.firstNamed(name)) result.push_back(std::move(server));
    }
    return result;
}

void ServerListViewController::doneButtonPressed() {
    size_t count = selectedCityArray_.size();
    if (count == 0) {
        showAlert("最少得保留一个服务器");
        return;
    }
    if (count >= 4) {
        showAlert("同时监控的服务器数量不得超过3个");
        return;
    }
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
    auto screen = sharedSelf();
    std::string url = platform::Bundle::main().infoString(kCatalogueURLKey);
    // Tests on the manual clock: advancing it waits for the download to hand its result over,
    // so the hand-over delay is measured on a clock that stood still meanwhile.
    platform::RunLoop::main().beginBackgroundWork();
    platform::DispatchQueue::global().async([screen = std::move(screen), url = std::move(url)]() mutable {
        double t0 = platform::dateNow();
        auto body = reloadCategoryData(url);
        double delay = handOverDelay(t0, platform::dateNow());
        // The screen travels on inside the block, so that its last owner lets it go on the
        // main thread, never here.
        platform::DispatchQueue::main().asyncAfter(
            delay, [screen = std::move(screen), body = std::move(body)] { screen->catalogueDownloadCompletion(body); });
        platform::RunLoop::main().endBackgroundWork();
    });
}

std::optional<std::string> ServerListViewController::reloadCategoryData(const std::string& url) {
    platform::URLRequest request(url, platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, kDownloadTimeout);
    // Whether a body came back is all that counts: neither the status nor the headers are read.
    platform::URLResponse response;
    std::string error;
    return platform::URLConnection::sendSynchronousRequest(request, &response, &error);
}

double ServerListViewController::handOverDelay(double t0, double t1) {
    auto elapsed = static_cast<long long>(std::trunc(t1)) - static_cast<long long>(std::trunc(t0));
    return elapsed <= 0 ? static_cast<double>(1 - elapsed) : 0.0;
}

void ServerListViewController::catalogueDownloadCompletion(const std::optional<std::string>& body) {
    if (auto header = pullToRefresh()) header->stopAnimating();
    if (body && isCatalogue(*body)) {
        acceptCatalogue(*body);
    } else {
        showAlert("获取最新列表失败,请检查网络");
    }
}

bool ServerListViewController::isCatalogue(const std::string& body) {
    auto catalogue = ServerCatalogue::parse(body);
    return catalogue && !catalogue->serverListArray.empty();
}

void ServerListViewController::acceptCatalogue(const std::string& body) {
    // A failed write leaves the old file whole; the parse below then shows it again.
    platform::FileManager::writeAtomically(platform::FileManager::documentPath(kListFile), body);
    parseListFile();
    if (auto table = serverListTableView()) table->reloadData();
    if (auto header = pullToRefresh()) header->setLastUpdateDate(platform::dateNow());
}
