// Loading and unloading datasets: the registry by name and the load-order list.
#include "plugin/GorixPlugin.h"

#include "dataset/Gorix.h"

#include <algorithm>
#include <set>

int GorixPlugin::loadDataset(const char* fileName, osg::Group* parent)
{
    const WorkerPool::EventScope event(*workerPool);
    Gorix* dataset = new Gorix(std::string(fileName), parent);
    datasetsByName[fileName] = dataset;
    // The dataset joins the map and the list only after its constructor has returned; whatever
    // runs during construction sees the earlier datasets alone.
    datasets.push_back(dataset);
    return 0;
}

int GorixPlugin::unloadDataset(const char* fileName)
{
    const auto entry = datasetsByName.find(fileName);
    if (entry == datasetsByName.end()) return 1;
    Gorix* dataset = entry->second;
    // Both containers drop the pointer before the delete, so neither is left holding a dead
    // dataset.
    datasets.remove(dataset);
    datasetsByName.erase(entry);
    delete dataset;
    return 0;
}

int GorixPlugin::lowestFreePanelIndex() const
{
    std::set<int> used;
    for (const Gorix* dataset : datasets) used.insert(dataset->panelIndex);
    // Gaps are filled first: with 0 and 2 in use the result is 1, and with no dataset it is 0.
    int index = 0;
    while (used.count(index)) ++index;
    return index;
}
