/*
 * Works out which catalogue entries the machine trusts system-wide. Only groups whose store is
 * Root or CA become candidates, collected in map order with their flags and position.
 * MarkTrustedSystemWide and SystemWideProblems each collect the candidates afresh and make one
 * LookUpSystemTrust call over them. The first writes systemWide back to each entry, and the second
 * reports the targets that could not be read.
 */
#include "catalogue/system_wide.h"

std::optional<platform::SystemTrustRole> SystemTrustRoleOfGroup(std::int32_t flags) {
  const std::u16string store = StoreNameForGroup(flags);
  if (store == u"Root") {
    return platform::SystemTrustRole::kRoot;
  }
  if (store == u"CA") {
    return platform::SystemTrustRole::kIntermediate;
  }
  return std::nullopt;
}

SystemTrustCandidates CollectSystemTrustCandidates(
    const std::map<std::int32_t, std::vector<CertEntry>>& groups) {
  SystemTrustCandidates candidates;
  for (const auto& [flags, group] : groups) {
    const auto role = SystemTrustRoleOfGroup(flags);
    // With no role the loop body never runs, so groups of other stores add nothing; certificates
    // and entries grow together and share indices.
    for (std::uint32_t position = 0; role && position < group.size(); ++position) {
      candidates.certificates.push_back({group[position].record.certEncoded, *role});
      candidates.entries.emplace_back(flags, position);
    }
  }
  return candidates;
}

void MarkTrustedSystemWide(std::map<std::int32_t, std::vector<CertEntry>>& groups) {
  const SystemTrustCandidates candidates = CollectSystemTrustCandidates(groups);
  if (candidates.certificates.empty()) {
    return;
  }
  const platform::SystemTrustState state = platform::LookUpSystemTrust(candidates.certificates);
  for (std::size_t index = 0; index < candidates.entries.size(); ++index) {
    const auto& [flags, position] = candidates.entries[index];
    // The index links the state's answer back to the entry through the flags and position recorded
    // with it.
    groups[flags][position].systemWide =
        platform::IsTrustedSystemWide(state, index, candidates.certificates[index].role);
  }
}

std::vector<std::u16string> SystemWideProblems(
    const std::map<std::int32_t, std::vector<CertEntry>>& groups) {
  const SystemTrustCandidates candidates = CollectSystemTrustCandidates(groups);
  std::vector<std::u16string> problems;
  if (candidates.certificates.empty()) {
    return problems;
  }
  const platform::SystemTrustState state = platform::LookUpSystemTrust(candidates.certificates);
  // The problems are indexed by target, not by certificate, so there is one text per target that
  // could not be read.
  for (std::size_t index = 0; index < state.targets.size(); ++index) {
    if (!state.problems[index].empty()) {
      problems.push_back(state.targets[index].name + u" (" + state.targets[index].location +
                         u"): " + state.problems[index]);
    }
  }
  return problems;
}
