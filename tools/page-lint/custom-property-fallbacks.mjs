// Custom properties on the page: IE 11 has none and drops every declaration that uses one, so
// each such declaration needs, right before it, the same property with the value resolved from
// the light colours of :root. Those fallbacks are what postcss-custom-properties derives from the
// one definition of the colours; `run.sh --fix` writes them, and a finding here means a
// declaration lacks its fallback or the fallback no longer matches the definition.
import postcss from "postcss";
import customProperties from "postcss-custom-properties";

const kSeparator = "/* corvane-page-lint: next sheet */";

// The sheets with their fallbacks written: { file: text }. The tool sees all sheets at once, as
// the colours are defined in one of them and used in all.
export async function WithFallbacks(sheets) {
  const files = Object.keys(sheets);
  const joined = files.map((file) => sheets[file]).join("\n" + kSeparator + "\n");
  const result = await postcss([customProperties({ preserve: true })]).process(joined, {
    from: undefined,
  });
  const parts = result.css.split("\n" + kSeparator + "\n");
  if (parts.length != files.length) {
    throw new Error("the sheets could not be told apart after adding the fallbacks");
  }
  const written = {};
  files.forEach((file, i) => (written[file] = parts[i]));
  return written;
}

// Findings { file, line, rule, message, source } for declarations with var() and no fallback
// right before them, and for the other sheets whose fallbacks differ from what the tool derives.
export async function FallbackFindings(sheets) {
  const findings = [];
  for (const file of Object.keys(sheets)) {
    const root = postcss.parse(sheets[file], { from: file });
    root.walkDecls((decl) => {
      if (decl.prop.startsWith("--") || !/\bvar\(/.test(decl.value)) {
        return;
      }
      const previous = decl.prev();
      const fallback =
        previous &&
        previous.type == "decl" &&
        previous.prop == decl.prop &&
        !/\bvar\(/.test(previous.value);
      if (!fallback) {
        findings.push({
          file,
          line: decl.source.start.line,
          rule: "custom-property-fallback",
          message: `"${decl.prop}" takes its value only from a custom property, which IE 11 drops`,
        });
      }
    });
  }
  const written = await WithFallbacks(sheets);
  for (const file of Object.keys(sheets)) {
    const missing = findings.some((finding) => finding.file == file);
    if (!missing && written[file] != sheets[file]) {
      findings.push({
        file,
        line: 0,
        rule: "custom-property-fallback",
        message: "fallbacks differ from the colours of :root (run tools/page-lint/run.sh --fix)",
      });
    }
  }
  return findings;
}
