#pragma once

#include <string>

namespace platform {

enum class URLRequestCachePolicy {
    UseProtocolCachePolicy,
    // Loads from the network and asks every cache on the way to do the same.
    ReloadIgnoringLocalCacheData,
};

// An HTTP GET of one URL, sent by URLConnection.
class URLRequest {
public:
    explicit URLRequest(std::string url,
                        URLRequestCachePolicy cachePolicy = URLRequestCachePolicy::UseProtocolCachePolicy,
                        double timeoutInterval = 60.0);

    const std::string& url() const { return url_; }
    URLRequestCachePolicy cachePolicy() const { return cachePolicy_; }
    // Seconds the whole transfer may take.
    double timeoutInterval() const { return timeoutInterval_; }

private:
    std::string url_;
    URLRequestCachePolicy cachePolicy_;
    double timeoutInterval_;
};

}  // namespace platform
