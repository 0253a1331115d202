/*
 * Keeps the holder kind per thread; each scope saves the previous kind and restores it when
 * destroyed, so nested scopes unwind in order.
 */
#include "host/core/ArchiveHolder.h"

namespace {

thread_local ArchiveHolder t_holder = ArchiveHolder::kPage;

}  // namespace

ArchiveHolderScope::ArchiveHolderScope(ArchiveHolder holder) : previous_(t_holder) { t_holder = holder; }

ArchiveHolderScope::~ArchiveHolderScope() { t_holder = previous_; }

ArchiveHolder ArchiveHolderScope::Current() { return t_holder; }
