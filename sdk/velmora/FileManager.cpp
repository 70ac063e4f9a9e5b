// The file manager: handler records in registration order, chosen by extension.
#include "sdk/velmora/VelmoraInterface.h"

#include <algorithm>
#include <cctype>

namespace velmora {
namespace {

// The lengths are compared first, which keeps a mere prefix from matching ("csvx" against "csv")
// and keeps the index valid for both strings in the loop.
bool sameTextIgnoringCase(const std::string& a, const char* b)
{
    const std::string other(b);
    if (a.size() != other.size()) return false;
    // The casts to unsigned char are needed because std::tolower is undefined for negative values,
    // which a plain char can hold for bytes above 127.
    for (size_t k = 0; k < a.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(a[k])) != std::tolower(static_cast<unsigned char>(other[k])))
            return false;
    return true;
}

} // namespace

mvVRFileManager* mvVRFileManager::instance()
{
    static mvVRFileManager manager;
    return &manager;
}

// Stores the pointer, not a copy of the record. Nothing looks for duplicates, so a handler
// registered twice has to be unregistered twice.
int mvVRFileManager::registerFileHandler(const FileHandler* handler)
{
    if (!handler) return -1;
    handlers_.push_back(handler);
    return 0;
}

// Finds the record by address, so a second record with equal contents does not count as the same
// handler.
int mvVRFileManager::unregisterFileHandler(const FileHandler* handler)
{
    const auto found = std::find(handlers_.begin(), handlers_.end(), handler);
    if (found == handlers_.end()) return -1;
    handlers_.erase(found);
    return 0;
}

const FileHandler* mvVRFileManager::findHandler(const std::string& fileName) const
{
    // Only the text after the last dot counts: "run.1.csv" gives "csv". A name without a dot has
    // no handler.
    const size_t dot = fileName.rfind('.');
    if (dot == std::string::npos) return nullptr;
    const std::string extension = fileName.substr(dot + 1);
    // The first match in registration order wins, so a later handler for the same extension is
    // reached only once the earlier one is unregistered.
    for (const FileHandler* handler : handlers_)
        if (handler->extension && sameTextIgnoringCase(extension, handler->extension)) return handler;
    return nullptr;
}

int mvVRFileManager::loadFile(const char* fileName, osg::Group* parent)
{
    if (!fileName) return -1;
    const FileHandler* handler = findHandler(fileName);
    if (!handler || !handler->load) return -1;
    return handler->load(fileName, parent);
}

// The handler is looked up again by extension, not remembered from loading, so it must still be
// registered when the file is closed.
int mvVRFileManager::unloadFile(const char* fileName)
{
    if (!fileName) return -1;
    const FileHandler* handler = findHandler(fileName);
    if (!handler || !handler->unload) return -1;
    return handler->unload(fileName);
}

} // namespace velmora
