// The page's script as the Windows HTML control's IE 11 document mode runs it: ES5 syntax and
// built-ins only, browser APIs that IE 11 has, and the element methods it lacks or names
// differently (caught by name, as no type information says what an expression is).
import compat from "eslint-plugin-compat";
import esx from "eslint-plugin-es-x";
import globals from "globals";

const missingInIe11 = "IE 11 lacks it: test for it first";

export default [
  esx.configs["flat/restrict-to-es5"],
  compat.configs["flat/recommended"],
  {
    files: ["**/*.js"],
    languageOptions: {
      // Parse anything, so that newer syntax shows as a finding rather than a parse error.
      ecmaVersion: "latest",
      sourceType: "script",
      globals: globals.browser,
    },
    settings: { browsers: ["IE 11"], lintAllEsApis: true },
    rules: {
      "es-x/no-string-prototype-trimstart-trimend": "error",
      "no-restricted-properties": [
        "error",
        { property: "closest", message: missingInIe11 },
        { property: "matches", message: "IE 11 names it msMatchesSelector: test for it first" },
        { property: "append", message: missingInIe11 },
        { property: "prepend", message: missingInIe11 },
        { property: "remove", message: missingInIe11 },
        { property: "replaceWith", message: missingInIe11 },
        { property: "toggleAttribute", message: missingInIe11 },
      ],
      "no-restricted-syntax": [
        "error",
        {
          // IE 11 reports the space bar as "Spacebar": a test for " " that is not or-ed with one
          // for "Spacebar".
          selector:
            "BinaryExpression[right.value=' '][left.property.name='key']:not(LogicalExpression[operator='||']:has(Literal[value='Spacebar']) > BinaryExpression)",
          message: "IE 11 names the space bar \"Spacebar\": compare both",
        },
        {
          // IE 11 takes only a boolean and scrolls on focus() whatever it is given.
          selector: "CallExpression[callee.property.name=/^(focus|scrollIntoView)$/] > ObjectExpression",
          message: "IE 11 ignores an options object here: test for it first",
        },
      ],
    },
  },
];
