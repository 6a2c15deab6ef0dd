#include "avengine/session/MevoLibApi.h"

// The interface's own members: they only install its table.
MevoLibApiImpl::MevoLibApiImpl() = default;
MevoLibApiImpl::MevoLibApiImpl(const MevoLibApiImpl&) = default;
MevoLibApiImpl& MevoLibApiImpl::operator=(const MevoLibApiImpl&) { return *this; }
