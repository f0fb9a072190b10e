/*
 * Lists the server's sources through one libpulse query and picks the text shown for one; the
 * caller's function is passed by address, not copied.
 */
#include "PulseSources.h"

std::string SourceDisplayName(const pa_source_info& info) {
    if (info.description && *info.description) return info.description;
    return info.name ? info.name : "";
}

bool ForEachSource(TPulseConnection& pulse, const std::function<void(const pa_source_info&)>& each,
                   std::chrono::milliseconds timeout) {
    // libpulse ends the list with one more call, where eol is not 0 and there is no source.
    auto callback = [](pa_context*, const pa_source_info* info, int eol, void* data) {
        if (eol == 0 && info)
            (*static_cast<const std::function<void(const pa_source_info&)>*>(data))(*info);
    };
    pa_context* context = pulse.ReadyContext();
    if (!context) return false;
    PaOperationPtr operation(pa_context_get_source_info_list(
        context, callback, const_cast<std::function<void(const pa_source_info&)>*>(&each)));
    return pulse.Wait(std::move(operation), timeout);
}
