// The gate on the page files that go into the Windows resources (those the page bundle lists):
// lints the script and the style sheets against IE 11 and fails on every finding that
// allowed.json does not accept with its reason. An accepted finding that no longer occurs fails
// too, so that the list keeps only what is true of the page.
// Usage: node check.mjs [--fix]   (--fix writes the custom-property fallbacks first)
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { ESLint } from "eslint";
import stylelint from "stylelint";
import { FallbackFindings, WithFallbacks } from "./custom-property-fallbacks.mjs";
import { Judge } from "./judge.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const pageDir = path.resolve(here, "../../res/page");
const fix = process.argv.includes("--fix");

// The page files of the bundle, as the Windows build takes them into its resources.
function PageFiles(extension) {
  const bundle = fs.readFileSync(path.join(pageDir, "corvane.gresource.xml"), "utf8");
  const names = [...bundle.matchAll(/<file>([^<]+)<\/file>/g)].map((match) => match[1]);
  return names.filter((name) => name.endsWith(extension));
}

function LineOf(text, line) {
  return line > 0 ? (text.split("\n")[line - 1] || "").trim() : "";
}

async function ScriptFindings(files) {
  const eslint = new ESLint({
    cwd: pageDir,
    overrideConfigFile: path.join(here, "eslint.config.mjs"),
  });
  const results = await eslint.lintFiles(files.map((file) => path.join(pageDir, file)));
  return results.flatMap((result) =>
    result.messages.map((message) => ({
      file: path.relative(pageDir, result.filePath),
      line: message.line || 0,
      rule: message.ruleId || "parse",
      message: message.message,
    })),
  );
}

async function SheetFindings(files) {
  const { results } = await stylelint.lint({
    files: files.map((file) => path.join(pageDir, file)),
    configFile: path.join(here, "stylelint.config.mjs"),
    configBasedir: here,
  });
  return results.flatMap((result) =>
    result.warnings.map((warning) => ({
      file: path.relative(pageDir, result.source),
      line: warning.line || 0,
      rule: warning.rule,
      message: warning.text,
    })),
  );
}

const scripts = PageFiles(".js");
const sheetFiles = PageFiles(".css");
// The sheet that defines the colours goes first, so that the fallbacks come from it.
const ReadPage = (file) => fs.readFileSync(path.join(pageDir, file), "utf8");
const DefinesColours = (file) => /:root\s*\{/.test(ReadPage(file));
sheetFiles.sort((a, b) => Number(DefinesColours(b)) - Number(DefinesColours(a)));
const readSheets = () => Object.fromEntries(sheetFiles.map((file) => [file, ReadPage(file)]));

if (fix) {
  const written = await WithFallbacks(readSheets());
  for (const [file, text] of Object.entries(written)) {
    fs.writeFileSync(path.join(pageDir, file), text);
  }
}
const sheets = readSheets();
const texts = { ...sheets };
for (const file of scripts) {
  texts[file] = fs.readFileSync(path.join(pageDir, file), "utf8");
}

const findings = [
  ...(await ScriptFindings(scripts)),
  ...(await SheetFindings(sheetFiles)),
  ...(await FallbackFindings(sheets)),
].map((finding) => ({ ...finding, source: LineOf(texts[finding.file] || "", finding.line) }));

const allowed = JSON.parse(fs.readFileSync(path.join(here, "allowed.json"), "utf8"));
const { problems, accepted } = Judge(findings, allowed);
for (const problem of problems) {
  console.log(problem);
}
const failed = problems.length;
const checked = scripts.length + sheetFiles.length;
console.log(
  `page-lint: ${findings.length} findings (${accepted} accepted) in ${checked} files, ` +
    `${failed} failing`,
);
process.exit(failed ? 1 : 0);
