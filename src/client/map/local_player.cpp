#include "client/map/local_player.h"

Position LocalPlayer::getPosition() const
{
    return m_preWalks.empty() ? Player::getPosition() : m_preWalks.back();
}
