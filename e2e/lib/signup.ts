// The sign-up of a new shop account through the screens, with the local
// phone-code page standing in for the SMS.
import type { Page } from 'playwright-core';
import { focused } from './assert';

/** From the login screen (English) to a signed-in new account. */
export async function signUp(page: Page, number: string, password: string): Promise<void> {
  await page.getByRole('button', { name: 'Create a new shop account' }).click();
  await page.getByRole('heading', { name: 'Create your shop account' }).waitFor();
  await page.locator('input[name=phone]').fill(number);
  await page.getByRole('button', { name: 'Send code', exact: true }).click();
  const code = await readLocalCode(page);
  await page.getByRole('heading', { name: 'Enter the code we sent' }).waitFor();
  await page.locator('input[name=code]').fill(code);
  await page.getByRole('heading', { name: 'Set your password' }).waitFor();
  // By the keyboard, as typed: Tab goes from the one password box to the other.
  await page.locator('input[name=new-password]').fill(password);
  await page.locator('input[name=new-password]').press('Tab');
  await focused(page.locator('input[name=new-password-again]'));
  await page.keyboard.type(password);
  await page.getByRole('button', { name: 'Create my shop account' }).click();
}

/** From a new core's address to the layout of a new shop: English, a new account, the first-run wizard put off. */
export async function openNewShop(page: Page, url: string, number = '98765 43210', password = 'counter1'): Promise<void> {
  await page.goto(url);
  await page.getByRole('button', { name: 'English' }).click();
  await signUp(page, number, password);
  await page.getByRole('button', { name: 'Set up later' }).click();
}

/** Logs in from the login screen (English). */
export async function logIn(page: Page, number: string, password: string): Promise<void> {
  await page.getByRole('heading', { name: 'Log in to your shop' }).waitFor();
  await page.locator('input[name=phone]').fill(number);
  await page.locator('input[name=password]').fill(password);
  await page.getByRole('button', { name: 'Log in', exact: true }).click();
}

/** Reads the code that the local phone-code page shows, and closes the page. */
export async function readLocalCode(page: Page): Promise<string> {
  const otp = page.frameLocator('iframe[title="Tavrelon"]');
  const codeText = otp.getByTestId('local-otp-code');
  await codeText.waitFor();
  const code = (await codeText.innerText()).trim();
  await otp.locator('#go').click();
  return code;
}
