// Which findings fail the gate. An accepted finding (an entry of allowed.json) names its file,
// its rule and either the line it is on (trimmed, "source") or a part of its message (such as the
// feature's name, "message"), and gives the reason it is harmless. Every other finding fails, and
// so does an entry without a reason or one that accepts nothing any more.

const Described = (entry) => `${entry.file} ${entry.rule} "${entry.source ?? entry.message}"`;

function Accepts(entry, finding) {
  if (entry.file != finding.file || entry.rule != finding.rule) {
    return false;
  }
  if (entry.source !== undefined) {
    return entry.source == finding.source;
  }
  return entry.message !== undefined && finding.message.includes(entry.message);
}

// { problems: [the lines to print, one per failure], accepted: how many findings were accepted }
export function Judge(findings, allowed) {
  const problems = [];
  const used = new Set();
  let accepted = 0;
  for (const entry of allowed) {
    if (!entry.reason || !entry.reason.trim()) {
      problems.push(`allowed.json: ${Described(entry)} gives no reason`);
    }
  }
  for (const finding of findings) {
    const index = allowed.findIndex((entry) => Accepts(entry, finding));
    if (index >= 0) {
      used.add(index);
      accepted++;
      continue;
    }
    const source = finding.source ? `\n    ${finding.source}` : "";
    problems.push(
      `res/page/${finding.file}:${finding.line}: ${finding.rule}: ${finding.message}${source}`,
    );
  }
  allowed.forEach((entry, index) => {
    if (!used.has(index)) {
      problems.push(`allowed.json: no longer found: ${Described(entry)}`);
    }
  });
  return { problems, accepted };
}
