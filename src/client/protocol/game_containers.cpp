// The game's open containers: the server's open, close and item messages, the searches over the held items
// and the container actions. `Game` operations (client/world/game.h) that need the containers and the
// game protocol.
#include "client/map/container.h"
#include "client/map/item.h"
#include "client/protocol/protocol_game.h"
#include "client/world/game.h"
#include "lua/lua_interface.h"

// Walks every open container and skips null entries, which processCloseContainer leaves behind. It
// returns the first item whose id and tier match; a subType of -1 matches any subtype. For
// example, (100, -1, 0) returns the first tier-0 item 100 whatever its count, and nullptr if none
// is open.
ItemPtr Game::findItemInContainers(uint32_t itemId, int subType, uint8_t tier)
{
    for (const auto& [id, container] : m_containers) {
        if (!container)
            continue;
        for (const ItemPtr& item : container->getItems()) {
            if (item->getId() == itemId && (subType == -1 || item->getSubType() == subType) && item->getTier() == tier)
                return item;
        }
    }
    return nullptr;
}

int Game::open(const ItemPtr& item, const ContainerPtr& previousContainer)
{
    if (!canPerformGameAction() || !item)
        return -1;
    // Reusing previousContainer's id sends the item under that window's slot; otherwise
    // findFreeContainerId picks one. The id is cut to 8 bits for the message and returned to the
    // caller, who gets -1 only when nothing was sent.
    const int containerId = previousContainer ? previousContainer->getId() : findFreeContainerId();
    m_protocolGame->sendUseItem(item->getPosition(), static_cast<uint16_t>(item->getId()),
                                static_cast<uint8_t>(item->getStackPos()), static_cast<uint8_t>(containerId));
    return containerId;
}

void Game::openParent(const ContainerPtr& container)
{
    if (!canPerformGameAction() || !container)
        return;
    m_protocolGame->sendOpenParentContainer(container->getId());
}

void Game::close(const ContainerPtr& container)
{
    if (!canPerformGameAction() || !container)
        return;
    m_protocolGame->sendCloseContainer(container->getId());
}

void Game::refreshContainer(const ContainerPtr& container)
{
    if (!canPerformGameAction() || !container)
        return;
    m_protocolGame->sendRefreshContainer(container->getId());
}

void Game::processOpenContainer(int containerId, const ItemPtr& containerItem, const std::string& name,
                                int capacity, bool hasParent, const std::vector<ItemPtr>& items, bool isUnlocked,
                                bool hasPages, int containerSize, int firstIndex)
{
    // The server's int values are narrowed for the Container: id and capacity to 8 bits, size and
    // first index to 16.
    const auto container = std::make_shared<Container>(
        static_cast<uint8_t>(containerId), static_cast<uint8_t>(capacity), containerItem, name, hasParent,
        isUnlocked, hasPages, static_cast<uint16_t>(containerSize), static_cast<uint16_t>(firstIndex));
    // operator[] creates the slot if the id is new. The old container is saved before being
    // overwritten so that onOpen receives it (or null). Only after that is it marked closed.
    ContainerPtr& entry = m_containers[containerId];
    const ContainerPtr previous = entry;
    entry = container;
    container->setOpenedItems(items);
    container->callLuaField("onOpen", previous);
    if (previous)
        previous->markClosed();
}

void Game::processCloseContainer(int containerId)
{
    // operator[] inserts a null entry for an id that was never open. The early return then leaves
    // that null entry behind, and the loops here skip it.
    ContainerPtr& entry = m_containers[containerId];
    if (!entry)
        return;
    // Moving the pointer out first leaves the table slot empty before markClosed runs.
    const ContainerPtr container = std::move(entry);
    entry = nullptr;
    container->markClosed();
}

void Game::processContainerAddItem(int containerId, const ItemPtr& item, int slot)
{
    // getContainer yields null for ids not open. The add, update and remove messages for such ids
    // are then dropped without notice.
    if (const ContainerPtr container = getContainer(containerId))
        container->addItemAt(item, slot);
}

void Game::processContainerUpdateItem(int containerId, int slot, const ItemPtr& item)
{
    if (const ContainerPtr container = getContainer(containerId))
        container->updateItemAt(slot, item);
}

void Game::processContainerRemoveItem(int containerId, int slot, const ItemPtr& lastItem)
{
    if (const ContainerPtr container = getContainer(containerId))
        container->removeItemAt(slot, lastItem);
}

void Game::closeAllContainers()
{
    // A copy: scripts told of the closing may look ids up, which adds entries to the table.
    const ContainerMap open = m_containers;
    // Every held container is marked closed before the table is cleared, so none is cleared
    // without the closing notice.
    for (const auto& [id, container] : open) {
        if (container)
            container->markClosed();
    }
    m_containers.clear();
}
