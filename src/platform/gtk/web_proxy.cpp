/*
 * Turns the proxy settings found in the environment into WebKit's own for one web context. Without
 * such settings the context is left alone; otherwise it gets either no proxy at all or a custom
 * set of default proxy, per-scheme proxies and hosts reached directly.
 */
#include "platform/gtk/web_proxy.h"

#include <webkit2/webkit2.h>

#include <memory>
#include <vector>

#include "platform/http/loopback.h"
#include "platform/threads/main_thread_guard.h"

namespace wim_dax::gtk {

void keep_loopback_direct(WebKitWebContext* context) {
    threads::require_main_thread("keep_loopback_direct");
    const auto proxies = http::proxy_environment();
    if (!proxies) {
        // The system's own settings (a desktop's proxy panel) already leave loopback direct.
        return;
    }
    WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(context);
    if (proxies->direct_for_all) {
        webkit_website_data_manager_set_network_proxy_settings(
            data, WEBKIT_NETWORK_PROXY_MODE_NO_PROXY, nullptr);
        return;
    }
    // These pointers borrow from the strings in `proxies`, which must stay unchanged until the
    // settings have been built.
    std::vector<const char*> direct;
    for (const auto& host : proxies->direct_hosts) {
        direct.push_back(host.c_str());
    }
    // WebKit takes the host list as a null-terminated array.
    direct.push_back(nullptr);
    const std::unique_ptr<WebKitNetworkProxySettings, decltype(&webkit_network_proxy_settings_free)>
        settings(
            webkit_network_proxy_settings_new(
                proxies->default_proxy ? proxies->default_proxy->c_str() : nullptr, direct.data()),
            webkit_network_proxy_settings_free);
    // A proxy added for a scheme takes precedence over the default one for addresses of that
    // scheme.
    for (const auto& [scheme, proxy] : proxies->by_scheme) {
        webkit_network_proxy_settings_add_proxy_for_scheme(settings.get(), scheme.c_str(),
                                                           proxy.c_str());
    }
    webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
                                                           settings.get());
}

}  // namespace wim_dax::gtk
