// The gate's own faults: rules that let IE 11's gaps through, fallbacks that drift from the
// colours, and an allow-list that accepts more than it names. Run by run.sh before the check.
import assert from "node:assert/strict";
import path from "node:path";
import test from "node:test";
import { fileURLToPath } from "node:url";
import { ESLint } from "eslint";
import stylelint from "stylelint";
import { FallbackFindings } from "./custom-property-fallbacks.mjs";
import { Judge } from "./judge.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));

async function ScriptRules(code) {
  const eslint = new ESLint({ cwd: here, overrideConfigFile: path.join(here, "eslint.config.mjs") });
  const [result] = await eslint.lintText(code, { filePath: path.join(here, "page.js") });
  return result.messages.map((message) => message.ruleId);
}

test("the script rules catch what IE 11 lacks and pass what it has", async () => {
  assert.ok((await ScriptRules("let a = 1;\n")).some((rule) => rule.startsWith("es-x/")));
  assert.ok((await ScriptRules("var f = () => 1;\n")).some((rule) => rule.startsWith("es-x/")));
  assert.deepEqual(await ScriptRules('var row = link.closest("tr");\n'), ["no-restricted-properties"]);
  assert.deepEqual(await ScriptRules('if (e.key == " ") {}\n'), ["no-restricted-syntax"]);
  assert.deepEqual(await ScriptRules("link.focus({preventScroll: true});\n"), [
    "no-restricted-syntax",
  ]);
  assert.deepEqual(await ScriptRules('fetch("page.html");\n'), ["compat/compat"]);
  const es5 =
    'var s = e.key === " " || e.key === "Spacebar";\n' + 'link.focus();\nvar t = " x ".trim();\n';
  assert.deepEqual(await ScriptRules(es5), []);
});

test("the sheet rules read against IE 11", async () => {
  const { results } = await stylelint.lint({
    code: "a { display: grid; }\nb { color: red; }\n",
    configFile: path.join(here, "stylelint.config.mjs"),
    configBasedir: here,
  });
  assert.deepEqual(
    results[0].warnings.map((warning) => warning.line),
    [1],
  );
});

test("a custom property needs the light colour of :root right before it", async () => {
  const design =
    ":root {\n  --c: #111;\n}\n" +
    "@media (prefers-color-scheme: dark) {\n  :root {\n    --c: #eee;\n  }\n}\n";
  const Check = (rule) => FallbackFindings({ "design.css": design, "base.css": rule });
  assert.equal((await Check("a {\n  color: #111;\n  color: var(--c);\n}\n")).length, 0);
  const missing = await Check("a {\n  margin: 0;\n  color: var(--c);\n}\n");
  assert.deepEqual(
    missing.map((finding) => [finding.file, finding.line]),
    [["base.css", 3]],
  );
  // A fallback left behind when the colour changed, or taken from the dark page.
  for (const stale of ["#222", "#eee"]) {
    const findings = await Check(`a {\n  color: ${stale};\n  color: var(--c);\n}\n`);
    assert.deepEqual(
      findings.map((finding) => finding.file),
      ["base.css"],
    );
  }
});

test("the allow-list accepts only what it names, with a reason, and nothing stale", () => {
  const finding = {
    file: "a.css",
    line: 3,
    rule: "r",
    message: 'feature "flexbox"',
    source: "display: flex;",
  };
  const bySource = { file: "a.css", rule: "r", source: "display: flex;", reason: "why" };
  const byMessage = { file: "a.css", rule: "r", message: '"flexbox"', reason: "why" };
  assert.deepEqual(Judge([finding], [bySource]), { problems: [], accepted: 1 });
  assert.deepEqual(Judge([finding], [byMessage]), { problems: [], accepted: 1 });
  assert.equal(Judge([finding], [{ ...bySource, file: "b.css" }]).problems.length, 2);
  assert.equal(Judge([finding], [{ ...bySource, source: "display: grid;" }]).problems.length, 2);
  assert.equal(Judge([finding], [{ ...bySource, rule: "other" }]).problems.length, 2);
  assert.match(Judge([finding], [{ ...bySource, reason: " " }]).problems[0], /gives no reason/);
  assert.match(Judge([], [bySource]).problems[0], /no longer found/);
});
